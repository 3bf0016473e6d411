// library_kill_test.cpp - SIGKILL at random moments of runs of both stages
// on a large generated help source, one to three kills in a row before each
// rerun. Nothing runs after SIGKILL, so what a killed run leaves is what the
// order of its steps leaves: after every kill either the index file is there
// (running the stages again rebuilds the help table) or the help table is
// complete; the rerun gives exactly the library of an uninterrupted run and
// leaves no stray file. TAVREL_STRESS_SEED repeats a sequence of moments.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/library_runs.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using library_runs::stage_env;
using testing_support::TempDir;

constexpr int kKills = 40;
constexpr int kRecords = 40000;  // a text store of about 8.5 MB, a help table of 1.3 MB
constexpr std::size_t kHeaderDate = 1;  // the year, month and day bytes of the header
constexpr std::size_t kHeaderDateLen = 3;

// The help table without its date, which a run on another day changes.
std::string undated(std::string table) {
  if (table.size() >= kHeaderDate + kHeaderDateLen) table.replace(kHeaderDate, kHeaderDateLen, kHeaderDateLen, '\0');
  return table;
}

std::string large_source() {
  std::string s = "* generated for the kill test\r\n";
  for (int i = 0; i < kRecords; ++i) {
    s += std::to_string(i % 100) + "," + std::to_string(i / 100) + ",1 key\r\n5,10,8,39\r\n";
    for (int t = 0; t < 3; ++t) {
      std::string line = "text " + std::to_string(i) + " line " + std::to_string(t) + " ";
      line.resize(70, 'x');
      s += line + "\r\n";
    }
    s += "\x01\r\n";
  }
  return s;
}

// The program a process runs now ("tavrelh1" or "tavrelh2"), "" once it
// has ended.
std::string program_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

unsigned seed() {
  if (const char* s = std::getenv("TAVREL_STRESS_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return std::random_device{}();
}

TEST(KillStress, EveryKillLeavesALibraryThatARerunRebuilds) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", large_source());
  const testing_support::RunOptions options{.cwd = dir.path(), .env = stage_env(), .input = "", .timeout_seconds = 60};
  const auto began = Clock::now();
  const testing_support::RunResult first = testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, options);
  const auto run_time = Clock::now() - began;
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string store = dir.read("SHOP/helptext.txt");
  const std::string table = undated(dir.read("SHOP/helptext.dbf"));
  ASSERT_EQ(table.size(), 355u + 33u * kRecords);

  const unsigned s = seed();
  std::mt19937 moments(s);
  // Kills fall anywhere in a run, and a few after its end.
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(run_time * 11 / 10);
  std::uniform_int_distribution<long> moment(0, longest.count());
  std::uniform_int_distribution<int> in_a_row(1, 3);
  int kills = 0, in_stage_one = 0, in_stage_two = 0, after_end = 0, index_kept = 0;
  while (kills < kKills) {
    const int n = in_a_row(moments);
    for (int i = 0; i < n && kills < kKills; ++i, ++kills) {
      const long at_us = moment(moments);
      SCOPED_TRACE("kill " + std::to_string(kills) + " at " + std::to_string(at_us) + " us, seed " + std::to_string(s));
      const pid_t pid = library_runs::launch({{TAVRELH1_PATH, "SHOP"}, dir.path()});
      std::this_thread::sleep_for(std::chrono::microseconds(at_us));
      const std::string program = program_of(pid);
      ::kill(pid, SIGKILL);
      const int status = library_runs::wait_status(pid);
      if (status != 128 + SIGKILL) {
        ++after_end;
      } else {
        ++(program == "tavrelh2" ? in_stage_two : in_stage_one);
      }
      if (dir.exists("SHOP.hl2")) {
        ++index_kept;
      } else {
        EXPECT_TRUE(dir.exists("SHOP/helptext.dbf") && undated(dir.read("SHOP/helptext.dbf")) == table)
            << "the index file is gone and the help table is not complete";
      }
    }
    const testing_support::RunResult rerun = testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, options);
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_TRUE(dir.read("SHOP/helptext.txt") == store) << "the rerun's text store differs";
    EXPECT_TRUE(undated(dir.read("SHOP/helptext.dbf")) == table) << "the rerun's help table differs";
    EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
    if (HasFailure()) break;
  }
  std::printf(
      "[kill] seed %u, a run %lld ms: %d kills, %d in stage one, %d in stage two, %d after the end; "
      "the index file was there after %d\n",
      s, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(run_time).count()), kills,
      in_stage_one, in_stage_two, after_end, index_kept);
}

}  // namespace
