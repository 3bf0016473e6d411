// fault_injection.cpp - wrappers around the real calls that count and fail.
#include "support/fault_injection.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/syscalls.h"

namespace testing_support {

namespace {

// Counts the planned kinds of system calls as they pass through the platform's call table and
// makes the chosen one fail with the planned errno. A wrapper for a countable kind describes its
// call, asks hit() whether it must fail, and otherwise forwards to the real table. The plan,
// counter and failure records are file-level state, which the wrappers share and FaultInjector
// reads back; its constructor resets them before it installs kFaulty.
FaultPlan g_plan;
int g_counted = 0;
bool g_fired = false;
bool g_active = false;
std::string g_fired_call;
std::vector<std::string> g_failed_calls;
std::map<int, std::string> g_fd_paths;  // the path each descriptor was opened with

// A descriptor that was not opened through these wrappers has no path and appears as, say, "fd 7".
std::string fd_name(int fd) {
  const auto it = g_fd_paths.find(fd);
  return it == g_fd_paths.end() ? "fd " + std::to_string(fd) : it->second;
}

// True when this call of `kind` is to fail; `what` describes it.
bool hit(CallKind kind, const std::string& what) {
  if (!g_active || (g_plan.kinds & kind) == 0) return false;
  ++g_counted;
  if (g_fired && g_plan.sticky) {
    g_failed_calls.push_back(what);
    return true;
  }
  if (g_counted != g_plan.fail_at) return false;
  if (g_plan.kill) ::kill(::getpid(), SIGKILL);
  g_fired = true;
  g_fired_call = what;
  g_failed_calls.push_back(what);
  return true;
}

// Forwarding through platform::syscalls() instead would recurse, as that table holds kFaulty while
// an injector lives.
const platform::Syscalls& real() { return platform::real_syscalls(); }

int fail_int() {
  errno = g_plan.error;
  return -1;
}

int faulty_open(const char* p, int f, mode_t m) {
  if (hit(kOpen, std::string("open ") + p)) return fail_int();
  const int fd = real().open(p, f, m);
  // Descriptor numbers are reused, so this overwrites a path left from an earlier open.
  if (fd >= 0) g_fd_paths[fd] = p;
  return fd;
}

// A name in a directory held open, as the path it stands for: "SHOP/x"
// (a bare "x" in the current directory).
std::string at_name(int dir, const char* name) {
  if (dir == AT_FDCWD || name[0] == '/') return name;
  const std::string held = fd_name(dir);
  return held == "." ? std::string(name) : held + "/" + name;
}

int faulty_openat(int dir, const char* name, int flags, mode_t mode) {
  const std::string path = at_name(dir, name);
  if (hit(kOpen, "open " + path)) return fail_int();
  const int fd = real().openat(dir, name, flags, mode);
  if (fd >= 0) g_fd_paths[fd] = path;
  return fd;
}

int faulty_close(int fd) {
  // The name is looked up before the erase below, which would reduce it to a bare number.
  const bool fail = hit(kClose, "close " + fd_name(fd));
  g_fd_paths.erase(fd);
  const int rc = real().close(fd);  // the descriptor is gone either way, as with a real failed close
  return fail ? fail_int() : rc;
}

ssize_t faulty_write(int fd, const void* b, std::size_t n) {
  if (!hit(kWrite, "write " + fd_name(fd))) return real().write(fd, b, n);
  // A write of 5 bytes stores 2 and still counts as the fault; one of 0 or 1 bytes cannot be
  // usefully halved and fails outright. When sticky, a caller retrying the rest of 8 bytes stores
  // 4, 2 and 1, then gets the error.
  if (g_plan.short_write && n > 1) return real().write(fd, b, n / 2);
  return fail_int();
}

DIR* faulty_opendir(const char* p) {
  if (hit(kDirectory, std::string("opendir ") + p)) {
    errno = g_plan.error;
    return nullptr;
  }
  return real().opendir(p);
}

struct dirent* faulty_readdir(DIR* d) {
  if (hit(kDirectory, "readdir")) {
    // The end of a directory also gives null, so errno alone tells the caller that this is a
    // failure.
    errno = g_plan.error;
    return nullptr;
  }
  return real().readdir(d);
}

int faulty_closedir(DIR* d) {
  const bool fail = hit(kDirectory, "closedir");
  const int rc = real().closedir(d);
  // errno is set after the real close, which could otherwise overwrite it.
  return fail ? fail_int() : rc;
}

const platform::Syscalls kFaulty = {
    faulty_open,
    faulty_close,
    [](int fd, void* b, std::size_t n) -> ssize_t {
      return hit(kRead, "read " + fd_name(fd)) ? fail_int() : real().read(fd, b, n);
    },
    faulty_write,
    [](int fd, off_t o, int w) -> off_t {
      return hit(kSeek, "seek " + fd_name(fd)) ? fail_int() : real().lseek(fd, o, w);
    },
    [](int fd, off_t l) { return hit(kTruncate, "truncate " + fd_name(fd)) ? fail_int() : real().ftruncate(fd, l); },
    [](int fd, struct stat* st) { return real().fstat(fd, st); },
    [](const char* p, struct stat* st) { return real().stat(p, st); },
    [](const char* p, struct stat* st) { return real().lstat(p, st); },
    [](const char* a, const char* b) {
      return hit(kRename, std::string("rename ") + a + " " + b) ? fail_int() : real().rename(a, b);
    },
    [](const char* p) { return hit(kUnlink, std::string("unlink ") + p) ? fail_int() : real().unlink(p); },
    [](int fd, int op) { return hit(kLock, "flock " + fd_name(fd)) ? fail_int() : real().flock(fd, op); },
    [](const char* p, char* const argv[]) {
      // kExec is not part of kAllFileCalls, so this fails only under a plan that names it.
      return hit(kExec, std::string("execv ") + p) ? fail_int() : real().execv(p, argv);
    },
    faulty_opendir,
    faulty_readdir,
    faulty_closedir,
    [](const char* a, const char* b) {
      return hit(kLink, std::string("link ") + a + " " + b) ? fail_int() : real().link(a, b);
    },
    [](int fd) { return hit(kSync, "fsync " + fd_name(fd)) ? fail_int() : real().fsync(fd); },
    [](int fd, uid_t u, gid_t g) { return real().fchown(fd, u, g); },
    [](int fd, mode_t m) { return real().fchmod(fd, m); },
    faulty_openat,
    [](int d, const char* n, struct stat* st, int f) { return real().fstatat(d, n, st, f); },
    [](int d, const char* n, int f) {
      return hit(kUnlink, "unlink " + at_name(d, n)) ? fail_int() : real().unlinkat(d, n, f);
    },
    [](int fd, const char* a, int td, const char* b) {
      return hit(kRename, "rename " + at_name(fd, a) + " " + at_name(td, b)) ? fail_int()
                                                                             : real().renameat(fd, a, td, b);
    },
    [](int fd, const char* a, int td, const char* b, int f) {
      return hit(kLink, "link " + at_name(fd, a) + " " + at_name(td, b)) ? fail_int() : real().linkat(fd, a, td, b, f);
    },
    [](int fd) -> DIR* {
      if (hit(kDirectory, "opendir " + fd_name(fd))) {
        errno = g_plan.error;
        return nullptr;
      }
      // closedir will end this descriptor without passing through faulty_close, so its path would
      // otherwise linger.
      g_fd_paths.erase(fd);  // the stream owns it now
      return real().fdopendir(fd);
    },
};

}  // namespace

FaultInjector::FaultInjector(const FaultPlan& plan) {
  g_plan = plan;
  g_counted = 0;
  g_fired = false;
  g_fired_call.clear();
  g_failed_calls.clear();
  g_fd_paths.clear();
  g_active = true;
  platform::syscalls() = kFaulty;
}

FaultInjector::~FaultInjector() {
  g_active = false;
  platform::syscalls() = platform::real_syscalls();
}

bool FaultInjector::fired() const { return g_fired; }
int FaultInjector::counted() const { return g_counted; }
// The reference is to shared state, which the next FaultInjector clears.
const std::string& FaultInjector::fired_call() const { return g_fired_call; }
const std::vector<std::string>& FaultInjector::failed_calls() const { return g_failed_calls; }

}  // namespace testing_support
