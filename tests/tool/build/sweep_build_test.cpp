// sweep_build_test.cpp - tavrelh build on real files with the k-th file call
// of the run killing it, or failing, for k = 1, 2, ... until a run meets
// neither.
//
// Killed (SIGKILL, in a child process, so that nothing of the run goes on):
// the library is the previous one, the new one, or an index file stands
// beside the previous library or beside the new text store, which a reader
// names as unfinished; the next build finishes it, and so does stage two
// alone wherever the new text store is in place. Failed (EIO, a full disk): the run keeps the previous library
// byte for byte, its index file too when one was there, and nothing beside
// it, or it goes on to the new library.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "support/case_names.h"
#include "support/fault_injection.h"
#include "support/library_runs.h"
#include "support/random_source.h"
#include "support/test_support.h"
#include "tool/build/build_command.h"
#include "tool/build/library_build.h"

namespace {

using testing_support::FaultInjector;
using testing_support::FaultPlan;
using testing_support::TempDir;

// The library's files as they stand ("" for one that is not there), the
// help table without the date of its header.
struct Files {
  std::string store, table, index;
  bool operator==(const Files&) const = default;
};

std::string undated(std::string table) { return table.size() < 4 ? table : table.replace(1, 3, 3, '\0'); }

Files files_of(const TempDir& dir) {
  const auto text = [&](const char* name) { return dir.exists(name) ? dir.read(name) : std::string(); };
  return {text("SHOP/helptext.txt"), undated(text("SHOP/helptext.dbf")), text("SHOP.hl2")};
}

const std::vector<std::string> kTopFiles = {"SHOP", "SHOP.hlp"};
const std::vector<std::string> kLibraryFiles = {"helptext.dbf", "helptext.txt"};

// Two sources whose outputs differ in every file: the previous library is
// built from the first, the runs build the second.
const std::string kPreviousSource = library_runs::help_source(12, 1);
const std::string kNewSource = library_runs::help_source(20, 2);

// What the stages make of a source: the index file of stage one, and the
// library of both.
Files stages_output(const std::string& source) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", source);
  testing_support::RunOptions options{
      .cwd = dir.path(), .env = library_runs::stage_env(), .input = "", .timeout_seconds = 60};
  // Without tavrelh2 on PATH the index file stays as stage one wrote it.
  options.env->at("PATH") = dir.at("none");
  EXPECT_EQ(testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, options).status, 1);
  const std::string index = dir.read("SHOP.hl2");
  options.env = library_runs::stage_env();
  const testing_support::RunResult r = testing_support::run(TAVRELH2_PATH, "tavrelh2", {"SHOP"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Files files = files_of(dir);
  files.index = index;
  return files;
}

// A directory as the runs find it: the new source beside the previous
// library, and the previous library's index file when `with_index`.
void prepare(const TempDir& dir, const Files& previous, bool with_index) {
  dir.write("SHOP.hlp", kNewSource);
  dir.make_dir("SHOP");
  dir.write("SHOP/helptext.txt", previous.store);
  dir.write("SHOP/helptext.dbf", previous.table);
  if (with_index) dir.write("SHOP.hl2", previous.index);
}

class BuildSweep : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    previous_ = new Files(stages_output(kPreviousSource));
    new_ = new Files(stages_output(kNewSource));
  }
  static void TearDownTestSuite() {
    delete previous_;
    delete new_;
  }
  void SetUp() override {
    if (const char* v = std::getenv("TVL_L")) saved_tvl_l_ = v;
    ::unsetenv("TVL_L");
    ASSERT_NE(previous_->store, new_->store);
    ASSERT_NE(previous_->table, new_->table);
  }
  void TearDown() override {
    if (saved_tvl_l_) ::setenv("TVL_L", saved_tvl_l_->c_str(), 1);
  }

  static Files* previous_;
  static Files* new_;
  std::optional<std::string> saved_tvl_l_;
};

Files* BuildSweep::previous_ = nullptr;
Files* BuildSweep::new_ = nullptr;

// ---- Killed at each call ----

// `tavrelh build SHOP` in `dir`, run in a child process that SIGKILL ends
// at its k-th file call: the status, 128 + 9 when killed.
int build_killed_at(const TempDir& dir, int k) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    FaultPlan plan = testing_support::plan(testing_support::kAllFileCalls, EIO);
    plan.fail_at = k;
    plan.kill = true;
    const FaultInjector injector(plan);
    tool::BuildOptions options;
    options.target = "SHOP";
    ::_exit(tool::run_build(options));
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a killed run may leave.
enum class End { kPrevious, kPreviousBesideIndex, kNewStoreBesideIndex, kNewBesideIndex, kNew, kBroken };

const char* end_name(End e) {
  switch (e) {
    case End::kPrevious:
      return "the previous library";
    case End::kPreviousBesideIndex:
      return "the previous library beside the new index file";
    case End::kNewStoreBesideIndex:
      return "the new text store beside its index file, the previous help table";
    case End::kNewBesideIndex:
      return "the new library beside its index file";
    case End::kNew:
      return "the new library";
    case End::kBroken:
      return "broken";
  }
  return "";
}

End end_of(const Files& f, const Files& previous, const Files& next) {
  const bool old_store = f.store == previous.store;
  const bool old_table = f.table == previous.table;
  if (f.index.empty()) {
    if (old_store && old_table) return End::kPrevious;
    if (f.store == next.store && f.table == next.table) return End::kNew;
    return End::kBroken;
  }
  if (f.index != next.index) return End::kBroken;
  if (old_store) return old_table ? End::kPreviousBesideIndex : End::kBroken;
  if (f.store != next.store) return End::kBroken;
  if (old_table) return End::kNewStoreBesideIndex;
  return f.table == next.table ? End::kNewBesideIndex : End::kBroken;
}

const std::string kUnfinishedNotice =
    "tavrelh: SHOP: the help library is unfinished (SHOP.hl2 lies beside it): tavrelh build SHOP finishes it\n";

testing_support::RunResult run_in(const TempDir& dir, const char* program, const char* arg0,
                                  const std::vector<std::string>& args) {
  return testing_support::run(
      program, arg0, args, {.cwd = dir.path(), .env = library_runs::stage_env(), .input = "", .timeout_seconds = 60});
}

TEST_F(BuildSweep, EveryKillLeavesALibraryThatTheNextRunFinishes) {
  std::map<End, int> ends;
  int stage_two_finished = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 3000) << "the sweep does not end";
    SCOPED_TRACE("killed at file call " + std::to_string(k));
    TempDir dir;
    prepare(dir, *previous_, false);
    const int status = build_killed_at(dir, k);
    if (status != 128 + SIGKILL) {
      // The run that met no kill built the new library, and nothing else.
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(files_of(dir) == (Files{new_->store, new_->table, ""})) << "not the stages' library";
      EXPECT_EQ(dir.list(), kTopFiles);
      EXPECT_EQ(dir.list("SHOP"), kLibraryFiles);
      break;
    }
    const End end = end_of(files_of(dir), *previous_, *new_);
    ++ends[end];
    ASSERT_NE(end, End::kBroken) << "the library is neither one source's nor an unfinished one";
    if (end != End::kPrevious && end != End::kNew) {
      // A reader says what the index file means, and reads on.
      const testing_support::RunResult list = run_in(dir, TAVRELH_PATH, "tavrelh", {"list", "SHOP"});
      EXPECT_EQ(list.status, 0) << list.err;
      EXPECT_EQ(list.err, kUnfinishedNotice);
    }
    if (end == End::kNewStoreBesideIndex || end == End::kNewBesideIndex) {
      const testing_support::RunResult two = run_in(dir, TAVRELH2_PATH, "tavrelh2", {"SHOP"});
      EXPECT_EQ(two.status, 0) << two.out << two.err;
      EXPECT_TRUE(files_of(dir) == (Files{new_->store, new_->table, ""})) << "stage two did not finish it";
      ++stage_two_finished;
    }
    const testing_support::RunResult again = run_in(dir, TAVRELH_PATH, "tavrelh", {"build", "SHOP"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(files_of(dir) == (Files{new_->store, new_->table, ""})) << "the next build did not finish it";
    EXPECT_EQ(dir.list(), kTopFiles) << "a stray file is left";
    EXPECT_EQ(dir.list("SHOP"), kLibraryFiles) << "a stray file is left";
    if (std::getenv("TAVREL_SWEEP_VERBOSE") != nullptr) std::printf("  k=%d -> %s\n", k, end_name(end));
    if (HasFailure()) break;  // one broken case is enough to read
  }
  int kills = 0;
  std::string counts;
  for (const auto& [end, n] : ends) {
    kills += n;
    counts += std::string("; ") + end_name(end) + ": " + std::to_string(n);
  }
  std::printf("[sweep] tavrelh build killed at each of %d file calls%s; stage two alone finished %d\n", kills,
              counts.c_str(), stage_two_finished);
  // Every end of the journal was met.
  for (const End e : {End::kPrevious, End::kPreviousBesideIndex, End::kNewStoreBesideIndex, End::kNewBesideIndex}) {
    EXPECT_GT(ends[e], 0) << end_name(e);
  }
}

// ---- A failed call ----

struct FaultCase {
  const char* name;
  FaultPlan plan;
  bool previous_index;  // the previous library is unfinished: its index file stands beside it
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class BuildFaultSweep : public BuildSweep, public testing::WithParamInterface<FaultCase> {};

struct Outcome {
  tool::LibraryBuild built;
  Files files;
  std::vector<std::string> top, library;
  std::string fired_call;
  bool fired = false;
};

Outcome build_with(const TempDir& dir, const FaultPlan* plan) {
  Outcome o;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr || ::chdir(dir.path().c_str()) != 0) {
    ADD_FAILURE() << "cannot change directory";
    return o;
  }
  {
    std::optional<FaultInjector> injector;
    if (plan != nullptr) injector.emplace(*plan);
    platform::TextReader reader{std::string_view(kNewSource)};
    tool::BuildInput input;
    input.source = &reader;
    input.application = "SHOP";
    input.library = "SHOP";
    o.built = tool::build_library(input);
    if (injector) {
      o.fired = injector->fired();
      o.fired_call = injector->fired_call();
    }
  }
  if (::chdir(cwd) != 0) ADD_FAILURE() << "cannot change back";
  o.files = files_of(dir);
  o.top = dir.list();
  o.library = dir.list("SHOP");
  return o;
}

// A file that the build could not remove once it was done with it: a
// kept previous file's second name after the new library went in, or the
// structure table (whose erase passes without a word, as in stage two).
// The next run removes either.
bool left_after_a_failed_unlink(const Outcome& o) {
  return o.built.built && o.fired_call.rfind("unlink ", 0) == 0 &&
         (o.fired_call.find("-previous-") != std::string::npos || o.fired_call == "unlink SHOP/temporar.DBF");
}

TEST_P(BuildFaultSweep, EveryFailureKeepsThePreviousLibrary) {
  const bool with_index = GetParam().previous_index;
  const Files previous{previous_->store, previous_->table, with_index ? previous_->index : ""};
  const Files next{new_->store, new_->table, ""};
  std::vector<std::string> top = kTopFiles;
  if (with_index) top = {"SHOP", "SHOP.hl2", "SHOP.hlp"};
  int failed = 0, went_on = 0, kept_left = 0, index_left = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 3000) << "the sweep does not end";
    TempDir dir;
    prepare(dir, *previous_, with_index);
    FaultPlan plan = GetParam().plan;
    plan.fail_at = k;
    const Outcome o = build_with(dir, &plan);
    SCOPED_TRACE("fault " + std::to_string(k) + ": " + o.fired_call + " -> " + o.built.failure);
    if (!o.fired) {
      EXPECT_TRUE(o.built.built) << o.built.failure;
      EXPECT_TRUE(o.files == next);
      break;
    }
    if (o.built.built) {
      ++went_on;
      EXPECT_TRUE(o.files == next) << "built, but not the new library";
      if (left_after_a_failed_unlink(o)) {
        ++kept_left;
      } else {
        EXPECT_EQ(o.top, kTopFiles) << "a stray file is left";
        EXPECT_EQ(o.library, kLibraryFiles) << "a stray file is left";
      }
    } else if (o.built.failure.find("SHOP.hl2: cannot be erased") == 0) {
      // The new library is in place; its index file could not go, and says
      // that the library is unfinished until it goes.
      ++index_left;
      EXPECT_TRUE(o.files == (Files{new_->store, new_->table, new_->index}));
    } else {
      ++failed;
      EXPECT_TRUE(o.files.store == previous.store) << "the previous text store is not back";
      EXPECT_TRUE(o.files.table == previous.table) << "the previous help table is not back";
      EXPECT_TRUE(o.files.index == previous.index) << "the index file is not as it was";
      EXPECT_EQ(o.top, top) << "a stray file is left";
      EXPECT_EQ(o.library, kLibraryFiles) << "a stray file is left";
      // One line: the file and why.
      const std::string& why = o.built.failure;
      const bool named = why.rfind("SHOP/helptext.txt: ", 0) == 0 || why.rfind("SHOP/helptext.dbf: ", 0) == 0 ||
                         why.rfind("SHOP.hl2: ", 0) == 0;
      EXPECT_TRUE(named && why.find('\n') == std::string::npos) << why;
    }
    if (std::getenv("TAVREL_SWEEP_VERBOSE") != nullptr) {
      std::printf("  k=%d %s -> %s\n", k, o.fired_call.c_str(), o.built.built ? "built" : o.built.failure.c_str());
    }
    if (HasFailure()) break;
  }
  std::printf(
      "[sweep] tavrelh build, %s: %d failed keeping the previous library, %d went on (%d leaving a file"
      " whose unlink failed), %d left the index file beside the new library\n",
      GetParam().name, failed, went_on, kept_left, index_left);
  EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, BuildFaultSweep,
                         testing::Values(FaultCase{"EIO on any file call",
                                                   testing_support::plan(testing_support::kAllFileCalls, EIO), false},
                                         FaultCase{"EIO on any file call, the previous library unfinished",
                                                   testing_support::plan(testing_support::kAllFileCalls, EIO), true},
                                         FaultCase{"short writes, disk stays full",
                                                   testing_support::plan(testing_support::kWrite, ENOSPC, true, true),
                                                   false}),
                         testing_support::CaseName());

}  // namespace
