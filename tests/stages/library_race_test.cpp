// library_race_test.cpp - runs that race, end to end with the built
// programs: two runs of one application into two help libraries, started
// milliseconds apart with the help source edited between them, never mix a
// library; a library directory moved aside (and a new one made in its
// place) during a run gets each stage's files whole or none of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/library_runs.h"
#include "support/test_support.h"

namespace {

using library_runs::help_source;
using library_runs::launch;
using library_runs::stage_env;
using library_runs::wait_status;
using testing_support::TempDir;

// What a library directory holds: its text store and its help table (the
// table without its date, bytes 1 to 3), nullopt for a file that is not
// there.
struct Library {
  std::optional<std::string> store;
  std::optional<std::string> table;
  bool operator==(const Library&) const = default;
};

std::optional<std::string> file_of(const TempDir& dir, const std::string& name) {
  if (!dir.exists(name)) return std::nullopt;
  return dir.read(name);
}

Library library_of(const TempDir& dir, const std::string& lib) {
  Library l{file_of(dir, lib + "/helptext.txt"), file_of(dir, lib + "/helptext.dbf")};
  if (l.table && l.table->size() > 4) l.table->replace(1, 3, "YMD");
  return l;
}

// A help source put in place whole (a reader sees the old or the new one).
void put_source(const TempDir& dir, const std::string& name, const std::string& text) {
  dir.write(name + ".new", text);
  std::filesystem::rename(dir.at(name + ".new"), dir.at(name));
}

pid_t start_run(const TempDir& dir, const std::string& app, const std::string& tvl_l) {
  library_runs::Launch l;
  l.argv = {TAVRELH1_PATH, app};
  l.cwd = dir.path();
  l.env = stage_env(tvl_l);
  return launch(l);
}

// The library that a run of both stages builds from `source`.
Library reference(const std::string& source) {
  TempDir dir;
  dir.make_dir("L");
  dir.write("X.hlp", source);
  EXPECT_EQ(wait_status(start_run(dir, "X", "L")), 0);
  return library_of(dir, "L");
}

TEST(Races, TwoLibrariesOfOneApplicationNeverMix) {
  const std::string sources[2] = {help_source(40), help_source(70, 2)};
  const Library built[2] = {reference(sources[0]), reference(sources[1])};
  std::mt19937 random(25);
  TempDir dir;
  dir.make_dir("lib");
  dir.make_dir("lib2");
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = round % 2;
    put_source(dir, "X.hlp", sources[first]);
    const pid_t one = start_run(dir, "X", "lib");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    put_source(dir, "X.hlp", sources[1 - first]);
    const pid_t two = start_run(dir, "X", "lib2");
    EXPECT_EQ(wait_status(one), 0);
    EXPECT_EQ(wait_status(two), 0);
    for (const std::string lib : {"lib", "lib2"}) {
      const Library l = library_of(dir, lib);
      EXPECT_TRUE(l == built[0] || l == built[1]) << lib << " holds a text store and a table of different sources";
    }
    EXPECT_FALSE(dir.exists("X.hl2"));
    if (testing::Test::HasFailure()) break;
  }
}

// While a run goes on, its library directory L is renamed to L.old and a
// new, empty L made. Each stage's files go whole into one directory: stage
// one's into the directory it locked, stage two's into that one too when
// it still stands at L as stage two starts (the lock handed on is taken
// over only for the directory that the path names), else into the new L.
// So the run's text store and table end up together in L.old or in the new
// L, or, when the move falls between stage one's lock and stage two's
// start, the text store in L.old and the table in the new L; the other
// directory holds what it held before (the earlier build in L.old,
// nothing in the new L). Never a file of both builds.
TEST(Races, ALibraryMovedAsideGetsEachStageWholeInOneDirectory) {
  const std::string sources[2] = {help_source(300), help_source(301)};
  const Library built[2] = {reference(sources[0]), reference(sources[1])};
  const Library none;
  // Stage one's text store in L.old over the earlier table, stage two's
  // table alone in the new L.
  const Library store_moved{built[1].store, built[0].table};
  const Library table_fresh{std::nullopt, built[1].table};
  std::mt19937 random(7);
  TempDir dir;
  int outcomes[3] = {0, 0, 0};  // whole in the new L, whole in L.old, split by the hand-over
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(dir.at("L"));
    std::filesystem::remove_all(dir.at("L.old"));
    dir.make_dir("L");
    dir.write("X.hlp", sources[0]);
    ASSERT_EQ(wait_status(start_run(dir, "X", "L")), 0);
    dir.write("X.hlp", sources[1]);
    const pid_t run = start_run(dir, "X", "L");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    std::filesystem::rename(dir.at("L"), dir.at("L.old"));
    dir.make_dir("L");
    const int status = wait_status(run);
    const Library moved = library_of(dir, "L.old");
    const Library fresh = library_of(dir, "L");
    if (status == 0) {
      const bool whole_in_fresh = fresh == built[1] && moved == built[0];
      const bool whole_moved = moved == built[1] && fresh == none;
      const bool split = moved == store_moved && fresh == table_fresh;
      EXPECT_TRUE(whole_in_fresh || whole_moved || split) << "a file holds parts of two builds, or one is missing";
      EXPECT_FALSE(dir.exists("X.hl2"));
      ++outcomes[whole_in_fresh ? 0 : whole_moved ? 1 : 2];
    } else {
      EXPECT_TRUE(moved == built[0] || moved == built[1] || moved == store_moved);
      EXPECT_TRUE(fresh == none || fresh == built[1] || fresh == table_fresh);
    }
    if (testing::Test::HasFailure()) break;
  }
  std::printf(
      "[race] of 100 runs: %d whole in the new directory, %d whole in the one moved aside, %d split at the hand-over\n",
      outcomes[0], outcomes[1], outcomes[2]);
}

}  // namespace
