// fault_injection.h - fails the k-th system call of chosen kinds, through the
// platform's table of calls, so a test can run a stage in-process, fail call
// k for k = 1, 2, ... until a run meets no fault, and look at the files left.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

enum CallKind : unsigned {
  kOpen = 1u << 0,
  kClose = 1u << 1,
  kRead = 1u << 2,
  kWrite = 1u << 3,
  kSeek = 1u << 4,
  kTruncate = 1u << 5,
  kRename = 1u << 6,
  kUnlink = 1u << 7,
  kLock = 1u << 8,
  kExec = 1u << 9,
  kDirectory = 1u << 10,  // opendir, readdir and closedir
  kLink = 1u << 11,
  kSync = 1u << 12,  // fsync of a file or a directory
  kAllFileCalls =
      kOpen | kClose | kRead | kWrite | kSeek | kTruncate | kRename | kUnlink | kLock | kDirectory | kLink | kSync,
};

struct FaultPlan {
  unsigned kinds = kAllFileCalls;  // which calls count
  int fail_at = 1;                 // the 1-based call among them that fails
  int error = 5;                   // errno of the failed call (EIO by default)
  // For a write: store half of what was asked and report that (a short
  // write) instead of failing outright.
  bool short_write = false;
  // Once fired, every later counted call fails too (a disk that stays full).
  bool sticky = false;
  // The call is not made: SIGKILL ends the process there (a run killed at
  // that moment; the test runs it in a child process).
  bool kill = false;
};

// A plan for calls of `kinds`, failing with `error` (or a short write),
// once or from then on; fail_at is set by the sweep.
inline FaultPlan plan(unsigned kinds, int error, bool short_write = false, bool sticky = false) {
  FaultPlan p;
  p.kinds = kinds;
  p.error = error;
  p.short_write = short_write;
  p.sticky = sticky;
  return p;
}

// Installs the plan into the platform's call table for its lifetime and puts
// the real calls back afterwards. One at a time.
class FaultInjector {
 public:
  explicit FaultInjector(const FaultPlan& plan);
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  bool fired() const;   // the fault was injected
  int counted() const;  // counted calls so far
  // The call that the fault hit, as "write SHOP/helptext.dbf" (the file of a
  // descriptor as it was opened), "" before it fired.
  const std::string& fired_call() const;
  // Every call that failed, in order (more than one when sticky).
  const std::vector<std::string>& failed_calls() const;
};

}  // namespace testing_support
