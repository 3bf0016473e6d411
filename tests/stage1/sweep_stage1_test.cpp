// sweep_stage1_test.cpp - stage one run in-process with the k-th file call
// failed, for k = 1, 2, ... until a run meets no fault, for several kinds of
// fault: every failing run keeps the previous text store and index file byte
// for byte, says so once on standard error, exits 1 and leaves no temporary;
// a run that meets a harmless fault still hands over with the new outputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/banner.h"
#include "platform/syscalls.h"
#include "stage1/driver.h"
#include "support/case_names.h"
#include "support/fault_injection.h"
#include "support/test_support.h"

namespace {

using testing_support::CallKind;
using testing_support::FaultInjector;
using testing_support::FaultPlan;
using testing_support::plan;
using testing_support::TempDir;

const std::string kStorePath = "SHOP\\helptext.txt";
const std::string kIndexPath = "SHOP.hl2";
const std::string kSourcePath = "SHOP.hlp";
const std::string kPreviousStore = "the previous text store\r\n";
const std::string kPreviousIndex = "9,9,9,1,1,2,2,0,24,23\r\n";

// Sixty records of twenty lines: the text store passes the 64 KiB of the
// writer's buffer, so writes fail in the middle of the compilation too.
std::string help_source() {
  std::string text = "* help texts for the sweep\r\n";
  for (int r = 1; r <= 60; ++r) {
    text += "1," + std::to_string(r) + ",1 record " + std::to_string(r) + "\r\n2,2,20,70\r\n";
    for (int l = 0; l < 20; ++l) text += std::string(60, static_cast<char>('a' + (r + l) % 26)) + "\r\n";
    text += "\x01\r\n";
  }
  return text;
}

// The handoff: execv replaced by a throw, so the test process goes on.
struct Handoff {
  std::vector<std::string> args;
};

struct Outcome {
  int status = -1;
  std::optional<Handoff> handoff;
  std::string out;
  std::string err;
  std::string store;  // the files afterwards ("<none>" when absent)
  std::string index;
  std::vector<std::string> top_files;
  std::vector<std::string> library_files;
  std::string fired_call;
  bool fired = false;
};

// The variable through which stage one hands its locks on to stage two.
constexpr const char* kHandedOnLocks = "TAVREL_LIBRARY_LOCK";

std::string g_out;
std::string g_err;
ssize_t (*g_file_write)(int, const void*, std::size_t) = nullptr;

// Standard output and error are collected and never counted: a message that
// cannot be written cannot be checked either.
ssize_t capturing_write(int fd, const void* buf, std::size_t len) {
  if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
    (fd == STDOUT_FILENO ? g_out : g_err).append(static_cast<const char*>(buf), len);
    return static_cast<ssize_t>(len);
  }
  return g_file_write(fd, buf, len);
}

int throwing_execv(const char*, char* const argv[]) {
  Handoff handoff;
  for (char* const* a = argv; *a != nullptr; ++a) handoff.args.emplace_back(*a);
  throw handoff;
}

std::string contents(const TempDir& dir, const std::string& relative) {
  return dir.exists(relative) ? dir.read(relative) : "<none>";
}

// A directory as a run finds it: the help source (spelled in lower case, so
// its lookup reads the directory), the previous outputs, and a program file
// tavrelh2 in the current directory for the handoff to find.
void prepare(const TempDir& dir) {
  dir.write("shop.hlp", help_source());
  dir.make_dir("SHOP");
  dir.write("SHOP/helptext.txt", kPreviousStore);
  dir.write("SHOP.hl2", kPreviousIndex);
  dir.write("tavrelh2", "");
}

// One run of stage one in `dir`, with `plan` injected when given.
Outcome run_once(const TempDir& dir, const FaultPlan* plan) {
  Outcome outcome;
  g_out.clear();
  g_err.clear();
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr || ::chdir(dir.path().c_str()) != 0) {
    ADD_FAILURE() << "cannot change directory";
    return outcome;
  }
  {
    std::optional<FaultInjector> injector;
    if (plan != nullptr) injector.emplace(*plan);
    g_file_write = platform::syscalls().write;
    platform::syscalls().write = capturing_write;
    platform::syscalls().execv = throwing_execv;
    try {
      outcome.status = stage1::run({"SHOP"});
    } catch (const Handoff& handoff) {
      outcome.handoff = handoff;
    }
    if (injector) {
      outcome.fired = injector->fired();
      outcome.fired_call = injector->fired_call();
    }
    platform::syscalls() = platform::real_syscalls();
  }
  // A run that went on handed its locks on to stage two in the environment,
  // as descriptor, device and inode; the process that would read them is
  // never started here. Left set, they would reach the next run, which
  // takes a handed-on lock for its own when a descriptor of its own has the
  // number and a new directory the inode of one removed since.
  ::unsetenv(kHandedOnLocks);
  if (::chdir(cwd) != 0) ADD_FAILURE() << "cannot change back";
  outcome.out = g_out;
  outcome.err = g_err;
  outcome.store = contents(dir, "SHOP/helptext.txt");
  outcome.index = contents(dir, "SHOP.hl2");
  outcome.top_files = dir.list();
  outcome.library_files = dir.list("SHOP");
  return outcome;
}

const std::string kBanner =
    "\r\n" + std::string(common::kTitleLine) + "\r\n" + std::string(common::kSecondLine) + "\r\n";
const std::string kCreating = "\r\nCreating Help Texts for Application SHOP\r\n";
const std::vector<std::string> kTopFiles = {"SHOP", "SHOP.hl2", "shop.hlp", "tavrelh2"};
const std::vector<std::string> kLibraryFiles = {"helptext.txt"};

// The output file that a failed call was about, as the message names it.
std::string subject_of(const std::string& call) {
  // A directory synced after a rename into it: the file put there.
  if (call == "fsync SHOP") return kStorePath;
  if (call == "fsync .") return kIndexPath;
  if (call.find("helptext.txt") != std::string::npos) return kStorePath;
  if (call.find(".hl2") != std::string::npos) return kIndexPath;
  return kSourcePath;  // the help source itself, or the directory read to find it
}

struct Tally {
  int cases = 0;
  int failed_cleanly = 0;
  int went_on = 0;
  int kept_left = 0;  // of those that went on
};

// Checks one run whose fault fired; counts how it ended.
void check_faulted_run(const Outcome& o, const Outcome& reference, int error, Tally& tally) {
  SCOPED_TRACE("fault: " + o.fired_call);
  EXPECT_EQ(o.out, kBanner);
  // The one file that a single fault can leave: a previous output, kept
  // under a second name while the new one went in, when removing that name
  // fails after both outputs are in place (the next run removes it).
  const bool index_kept_left =
      o.handoff && o.fired_call.rfind("unlink .SHOP.hl2.", 0) == 0 && o.top_files.size() == kTopFiles.size() + 1;
  const bool store_kept_left = o.handoff && o.fired_call.rfind("unlink SHOP/.helptext.txt.", 0) == 0 &&
                               o.library_files.size() == kLibraryFiles.size() + 1;
  if (index_kept_left || store_kept_left) ++tally.kept_left;
  if (!store_kept_left) {
    EXPECT_EQ(o.library_files, kLibraryFiles) << "a temporary or stray file is left";
  }
  if (!index_kept_left) {
    EXPECT_EQ(o.top_files, kTopFiles) << "a temporary or stray file is left";
  }
  if (o.handoff) {
    // The fault did no harm: the run went on to stage two with the outputs
    // that a run without a fault gives.
    ++tally.went_on;
    // A lock refused once on the library directory is another run holding
    // it: stage one says so, waits and tries again.
    // (or on the index file's directory, locked before it)
    const bool waited = (o.fired_call == "flock SHOP" || o.fired_call == "flock .") && error == EWOULDBLOCK;
    EXPECT_EQ(o.err, waited ? "\r\nwaiting for another run on help library 'SHOP'\r\n" + kCreating : kCreating);
    EXPECT_TRUE(o.store == reference.store) << "the text store is not the new one";
    EXPECT_TRUE(o.index == reference.index) << "the index file is not the new one";
    return;
  }
  ++tally.failed_cleanly;
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.store == kPreviousStore) << "the previous text store was changed, " << o.store.size() << " bytes";
  EXPECT_TRUE(o.index == kPreviousIndex) << "the previous index file was changed, " << o.index.size() << " bytes";
  const std::string subject = subject_of(o.fired_call);
  const std::string open_message = "\r\nopen error on file '" + subject + "'\r\n\r\n";
  const bool opened_all = o.err.rfind(kCreating, 0) == 0;
  const std::string message = opened_all ? o.err.substr(kCreating.size()) : o.err;
  if (!opened_all) {
    EXPECT_EQ(message, open_message);
  } else {
    const bool known = message == "\r\nwrite error on file '" + subject + "'\r\n\r\n" ||
                       message == "\r\nread error on file '" + subject + "'\r\n\r\n";
    EXPECT_TRUE(known) << "stderr: " << testing_support::hex(o.err);
  }
}

struct SweepCase {
  const char* name;
  FaultPlan plan;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class StageOneSweep : public testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("TVL_L")) saved_tvl_l_ = v;
    ::unsetenv("TVL_L");
  }
  void TearDown() override {
    if (saved_tvl_l_) ::setenv("TVL_L", saved_tvl_l_->c_str(), 1);
  }
  std::optional<std::string> saved_tvl_l_;
};

TEST_P(StageOneSweep, EveryFailureKeepsThePreviousOutputs) {
  Outcome reference;
  {
    TempDir dir;
    prepare(dir);
    reference = run_once(dir, nullptr);
    ASSERT_TRUE(reference.handoff) << reference.err;
    EXPECT_EQ(reference.handoff->args, (std::vector<std::string>{"tavrelh2", "SHOP"}));
    ASSERT_GT(reference.store.size(), 70000u);
    ASSERT_EQ(std::count(reference.index.begin(), reference.index.end(), '\n'), 60);
  }
  Tally tally;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 2000) << "the sweep does not end";
    TempDir dir;
    prepare(dir);
    FaultPlan plan = GetParam().plan;
    plan.fail_at = k;
    const Outcome o = run_once(dir, &plan);
    if (!o.fired) {
      // The run that met no fault gives the new outputs and hands over.
      ASSERT_TRUE(o.handoff) << o.err;
      EXPECT_TRUE(o.store == reference.store);
      EXPECT_TRUE(o.index == reference.index);
      EXPECT_EQ(o.top_files, kTopFiles);
      EXPECT_EQ(o.library_files, kLibraryFiles);
      break;
    }
    ++tally.cases;
    check_faulted_run(o, reference, plan.error, tally);
    if (std::getenv("TAVREL_SWEEP_VERBOSE") != nullptr) {
      std::printf("  k=%d %s -> %s %s\n", k, o.fired_call.c_str(), o.handoff ? "went on" : "status 1",
                  testing_support::hex(o.err.substr(o.err.rfind(kCreating, 0) == 0 ? kCreating.size() : 0)).c_str());
    }
    if (HasFailure()) break;  // one broken case is enough to read
  }
  std::printf(
      "[sweep] stage one, %s: %d faulted runs, %d failed keeping the previous outputs, %d went on"
      " (%d leaving a kept previous output)\n",
      GetParam().name, tally.cases, tally.failed_cleanly, tally.went_on, tally.kept_left);
  EXPECT_GT(tally.cases, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StageOneSweep,
    testing::Values(SweepCase{"EIO on any file call", plan(testing_support::kAllFileCalls, EIO)},
                    SweepCase{"ENOSPC on a write, disk stays full", plan(testing_support::kWrite, ENOSPC, false, true)},
                    SweepCase{"short write, once", plan(testing_support::kWrite, ENOSPC, true, false)},
                    SweepCase{"short writes, disk stays full", plan(testing_support::kWrite, ENOSPC, true, true)},
                    SweepCase{"EACCES on an open", plan(testing_support::kOpen, EACCES)},
                    SweepCase{"lock held (EWOULDBLOCK on flock)", plan(testing_support::kLock, EWOULDBLOCK)}),
    testing_support::CaseName());

}  // namespace
