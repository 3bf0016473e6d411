// library_kill_test.cpp - SIGKILL at random moments of runs of both stages
// on a large generated help source, one to three kills in a row before each
// rerun, the source changing from round to round. Nothing runs after
// SIGKILL, so what a killed run leaves is what the order of its steps
// leaves: after every kill either the index file is there (running the
// stages again rebuilds the help table) or the library is whole, one
// source's text store and help table; the rerun gives exactly the library of
// an uninterrupted run and leaves no stray file. TAVREL_STRESS_SEED repeats
// a sequence of moments.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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
constexpr int kRecords = 40000;         // a text store of about 8.5 MB, a help table of 1.3 MB
constexpr std::size_t kHeaderDate = 1;  // the year, month and day bytes of the header
constexpr std::size_t kHeaderDateLen = 3;

// The help table without its date, which a run on another day changes.
std::string undated(std::string table) {
  if (table.size() >= kHeaderDate + kHeaderDateLen) table.replace(kHeaderDate, kHeaderDateLen, kHeaderDateLen, '\0');
  return table;
}

// Two sources of the same records whose texts differ in length, so that
// one's help table does not fit the other's text store.
std::string large_source(int variant) {
  std::string s = "* generated for the kill test\r\n";
  for (int i = 0; i < kRecords; ++i) {
    s += std::to_string(i % 100) + "," + std::to_string(i / 100) + ",1 key\r\n5,10,8,39\r\n";
    for (int t = 0; t < 3; ++t) {
      std::string line = "text " + std::to_string(i) + " line " + std::to_string(t) + " ";
      line.resize(variant == 0 ? 70 : 60, 'x');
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

struct Library {
  std::string store, table;  // the table undated
  bool operator==(const Library&) const = default;
};

Library library_of(const TempDir& dir) {
  const auto text = [&](const char* name) { return dir.exists(name) ? dir.read(name) : std::string(); };
  return {text("SHOP/helptext.txt"), undated(text("SHOP/helptext.dbf"))};
}

TEST(KillStress, EveryKillLeavesALibraryThatARerunRebuilds) {
  TempDir dir;
  dir.make_dir("SHOP");
  const testing_support::RunOptions options{.cwd = dir.path(), .env = stage_env(), .input = "", .timeout_seconds = 60};
  const auto run_stages = [&] { return testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, options); };
  const std::string sources[] = {large_source(0), large_source(1)};
  Library whole[2];
  Clock::duration run_time = Clock::duration::max();  // the shorter of the two runs
  for (int v : {1, 0}) {                              // the library of source 0 stands at the start
    dir.write("SHOP.hlp", sources[v]);
    const auto began = Clock::now();
    const testing_support::RunResult r = run_stages();
    run_time = std::min(run_time, Clock::now() - began);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    whole[v] = library_of(dir);
    ASSERT_EQ(whole[v].table.size(), 355u + 33u * kRecords);
  }
  ASSERT_NE(whole[0].store, whole[1].store);

  const unsigned s = seed();
  std::mt19937 moments(s);
  // Kills fall anywhere in a run, and a few after its end.
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(run_time * 11 / 10);
  std::uniform_int_distribution<long> moment(0, longest.count());
  std::uniform_int_distribution<int> in_a_row(1, 3);
  int kills = 0, in_stage_one = 0, in_stage_two = 0, after_end = 0, index_kept = 0;
  for (int round = 1; kills < kKills; ++round) {
    const int v = round % 2;
    dir.write("SHOP.hlp", sources[v]);
    const int n = in_a_row(moments);
    for (int i = 0; i < n && kills < kKills; ++i, ++kills) {
      const long at_us = moment(moments);
      SCOPED_TRACE("kill " + std::to_string(kills) + " at " + std::to_string(at_us) + " us, seed " + std::to_string(s));
      const pid_t pid = library_runs::launch({{TAVRELH1_PATH, "SHOP"}, dir.path()});
      std::this_thread::sleep_for(std::chrono::microseconds(at_us));
      const std::string program = program_of(pid);
      ::kill(pid, SIGKILL);
      if (library_runs::wait_status(pid) != 128 + SIGKILL) {
        ++after_end;
      } else {
        ++(program == "tavrelh2" ? in_stage_two : in_stage_one);
      }
      if (dir.exists("SHOP.hl2")) {
        ++index_kept;
      } else {
        const Library left = library_of(dir);
        EXPECT_TRUE(left == whole[0] || left == whole[1])
            << "the index file is gone and the library is not one source's text store and help table";
      }
    }
    const testing_support::RunResult rerun = run_stages();
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_TRUE(library_of(dir) == whole[v]) << "the rerun's library differs from an uninterrupted run's";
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
