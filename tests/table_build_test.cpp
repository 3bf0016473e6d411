// table_build_test.cpp - the sequence that builds a help table, run on index
// lines in memory: the same bytes as stage two's run on the same lines in an
// index file, and failures returned as their texts instead of prompted.
#include "stage2/table_build.h"

#include <gtest/gtest.h>

#include <cerrno>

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

class TableBuild : public testing_support::RunDirectoryTest {};

TEST_F(TableBuild, LinesInMemoryGiveTheTableThatStageTwoBuilds) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", kLines);
  const testing_support::RunResult r = testing_support::run(TAVRELH2_PATH, "tavrelh2", {"SHOP"}, in_run_directory());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string by_stage_two = dir_.read("run/SHOP/helptext.dbf");

  dir_.make_dir("tmp");
  const std::string tmp = dir_.at("tmp");
  const stage2::BuildResult built =
      stage2::build_help_table_from_lines(kLines, {tmp + "\\temporar", tmp + "\\help.new"});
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
  const stage2::BuildResult built =
      stage2::build_help_table_from_lines(kLines, {missing + "\\temporar", missing + "\\help.new"});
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
      built = stage2::build_help_table_from_lines(kLines, {tmp + "\\temporar", tmp + "\\help.new"});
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

}  // namespace
