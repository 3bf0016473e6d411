// table_build_test.cpp - the sequence that builds a help table, run on index
// lines in memory: the same bytes as stage two's run on the same lines in an
// index file, and failures returned as their texts instead of prompted.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "stage2/driver.h"
#include "stage2/table_build.h"
#include "support/console_memory.h"
#include "support/fault_injection.h"
#include "support/run_directory.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::TempDir;

constexpr std::string_view kLines =
    "1,1,0,3,10,8,59,0,146,41\r\n"
    "1,2,1,5,10,8,39,146,31,17\r\n"
    "\"2\",\"1\",\"1\",10,5,12,40,177,28,28\r\n";

// The build on kLines held in memory.
stage2::BuildResult build_from_lines(const stage2::HelpTablePaths& paths) {
  return stage2::build_help_table_unprompted(stage2::IndexInput::from_memory(kLines), "index lines", paths);
}

class TableBuild : public testing_support::RunDirectoryTest {};

TEST_F(TableBuild, LinesInMemoryGiveTheTableThatStageTwoBuilds) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", kLines);
  const testing_support::RunResult r = testing_support::run(TAVRELH2_PATH, "tavrelh2", {"SHOP"}, in_run_directory());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string by_stage_two = dir_.read("run/SHOP/helptext.dbf");

  dir_.make_dir("tmp");
  const std::string tmp = dir_.at("tmp");
  const stage2::BuildResult built = build_from_lines({tmp + "\\temporar", tmp + "\\help.new"});
  ASSERT_TRUE(built.ok) << built.failure;
  EXPECT_EQ(built.failure, "");
  std::string by_lines = dir_.read("tmp/help.new");
  // The date bytes are today's in both; a run across midnight may differ.
  ASSERT_GE(by_lines.size(), 4u);
  by_lines.replace(1, 3, by_stage_two.substr(1, 3));
  EXPECT_EQ(hex(by_lines), hex(by_stage_two));
  // The structure table is gone; nothing else was written.
  EXPECT_EQ(dir_.list("tmp"), std::vector<std::string>{"help.new"});
}

TEST_F(TableBuild, AFailureIsReturnedNotPrompted) {
  const std::string missing = dir_.at("none");
  const stage2::BuildResult built = build_from_lines({missing + "\\temporar", missing + "\\help.new"});
  EXPECT_FALSE(built.ok);
  EXPECT_EQ(built.failure, "open error " + missing + "\\temporar.DBF (3)");
}

// A full disk at each write in turn: never a build called whole, always a
// failure named, and no prompt waits.
TEST_F(TableBuild, EveryFailedWriteFailsTheBuild) {
  dir_.make_dir("tmp");
  const std::string tmp = dir_.at("tmp");
  int k = 1;
  for (;; ++k) {
    testing_support::FaultPlan plan = testing_support::plan(testing_support::kWrite, ENOSPC, true, true);
    plan.fail_at = k;
    stage2::BuildResult built;
    bool fired = false;
    {
      testing_support::FaultInjector faults(plan);
      built = build_from_lines({tmp + "\\temporar", tmp + "\\help.new"});
      fired = faults.fired();
    }
    if (!fired) {
      EXPECT_TRUE(built.ok) << built.failure;
      break;
    }
    EXPECT_FALSE(built.ok) << "write " << k;
    EXPECT_FALSE(built.failure.empty()) << "write " << k;
  }
  EXPECT_GT(k, 2);
}

// The same failure in both: stage two run on SHOP.hl2 with kLines, and the
// build on kLines in memory with stage two's paths, each in a directory in
// the same state (the library directory there or not, the k-th write short
// and every later one failed, SIGTERM arrived before the start). Whatever
// ends the stage's run is the build's failure word for word: row 0 without
// its "Proc TAVRELH2 line 0, " or "proc TAVRELH2, " and its question, or
// the reason of a run that a signal ended. The stage's reason may add the
// cause in words after ": " (where row 0 gives only a number), the build's
// words never do. Either side's words changed alone fail here.
struct Scene {
  bool library = true;     // the library directory exists
  int short_write = 0;     // from this write on the disk is full; 0: never
  bool signalled = false;  // SIGTERM has arrived
};

struct Ends {
  std::string stage;  // the stage's reason; "" when it finished
  stage2::BuildResult build;
  bool fired = false;  // the short write came, in either
};

class BothSides {
 public:
  Ends run(const Scene& scene) {
    Ends ends;
    ends.fired = in_scene(scene, [&] {
      testing_support::MemoryConsole console;
      if (stage2::run({lib_}, lib_, console, &ends.stage) == 0) ends.stage.clear();
    });
    ends.fired |= in_scene(scene, [&] {
      ends.build = build_from_lines({lib_ + "\\temporar", lib_ + "\\helptext.dbf"});
    });
    return ends;
  }

 private:
  // Runs `side` in the scene; true when the short write came.
  bool in_scene(const Scene& scene, const std::function<void()>& side) {
    std::filesystem::remove_all(lib_);
    if (scene.library) dir_.make_dir("SHOP");
    dir_.write("SHOP.hl2", kLines);
    std::optional<testing_support::FaultInjector> faults;
    if (scene.short_write > 0) {
      testing_support::FaultPlan plan = testing_support::plan(testing_support::kWrite, ENOSPC, true, true);
      plan.fail_at = scene.short_write;
      faults.emplace(plan);
    }
    if (scene.signalled) platform::request_termination();
    side();
    platform::clear_termination();
    return faults && faults->fired();
  }

  TempDir dir_;
  // The application and its library directory: SHOP.hl2 and SHOP/ there.
  const std::string lib_ = dir_.at("SHOP");
};

TEST(TableBuildWords, AFailureReadsAsStageTwoShowsIt) {
  BothSides both;
  std::vector<Scene> scenes = {{.library = false}, {.signalled = true}};
  for (int k = 1; both.run({.short_write = k}).fired; ++k) scenes.push_back({.short_write = k});
  std::set<std::string> kinds;
  for (const Scene& scene : scenes) {
    const std::string name = !scene.library    ? "no library"
                             : scene.signalled ? "signal"
                                               : "write " + std::to_string(scene.short_write);
    const Ends ends = both.run(scene);
    EXPECT_FALSE(ends.build.ok) << name;
    // A write that fails while the tables are closed ends the stage's run
    // without a word; the build names it in words of its own.
    if (ends.stage.empty()) continue;
    const std::string& failure = ends.build.failure;
    const std::size_t cause = ends.stage.find(": ");
    const std::string row0 = ends.stage.substr(0, cause);
    EXPECT_TRUE(row0 == "Proc TAVRELH2 line 0, " + failure || row0 == "proc TAVRELH2, " + failure || row0 == failure)
        << name << ": stage two \"" << ends.stage << "\", build \"" << failure << "\"";
    if (cause != std::string::npos) {
      EXPECT_GT(ends.stage.size(), cause + 2) << name;
    }
    kinds.insert(failure.substr(0, failure.find_first_of("0123456789/")));
  }
  // The scenes came to what they were made for (the sweep to more besides).
  for (const char* kind : {"open error ", "disk full", "ended by a signal"}) EXPECT_EQ(kinds.count(kind), 1u) << kind;
}

}  // namespace
