// library_runs_test.cpp - runs of both stages on one help library, end to
// end with the built programs: one run at a time (a second one waits and
// says so once, a signal ends its wait with nothing changed), and what
// earlier runs that were killed left beside the outputs is removed by the
// next run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/library_runs.h"
#include "support/process_state.h"
#include "support/spawn_support.h"
#include "support/test_support.h"

namespace {

using library_runs::help_source;
using library_runs::stage_env;
using testing_support::TempDir;

const std::string kLocker = std::string(TOOLS_DIR) + "/library_locker";

// What a program has written to a file of the temp dir so far.
std::string text_of(const TempDir& dir, const std::string& name) { return dir.exists(name) ? dir.read(name) : ""; }

testing_support::RunResult run_stages(const TempDir& dir, const std::string& tvl_l = "") {
  return testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"},
                              {.cwd = dir.path(), .env = stage_env(tvl_l), .input = "", .timeout_seconds = 60});
}

// Temporaries of earlier runs that no longer run (a pid that no process can
// have) and of a process that still runs (this test). Under the locks of the
// library and of the index file's directory, every temporary of the text
// store and of the index file is a leftover; another application's index
// file is not this run's to touch.
TEST(Leftovers, TemporariesOfEndedRunsAreRemovedByTheNextRun) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  const std::string alive = std::to_string(::getpid());
  const std::string ended = "99999999";
  for (const std::string& name : {".helptext.txt." + ended + "-0.tmp", ".helptext.txt." + ended + "-previous-0.tmp",
                                  ".helptext.txt." + alive + "-0.tmp"}) {
    dir.write("SHOP/" + name, std::string(4096, 'x'));
  }
  dir.write(".SHOP.hl2." + ended + "-0.tmp", "left by a killed run");
  dir.write(".SHOP.hl2." + alive + "-0.tmp", "being written by a run");
  dir.write(".OTHER.hl2." + ended + "-0.tmp", "another application's");
  dir.write("SHOP/.helptext.txt.x-0.tmp", "not a name of ours");

  const testing_support::RunResult r = run_stages(dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{".helptext.txt.x-0.tmp", "helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{".OTHER.hl2." + ended + "-0.tmp", "SHOP", "SHOP.hlp"}));
}

// Another run holds the library: stage one writes the waiting message once,
// creates nothing and waits. SIGTERM ends it there, leaving the previous
// library and index file as they were.
TEST(OneRunAtATime, StageOneWaitsAndASignalEndsTheWaitWithNothingChanged) {
  TempDir dir;
  dir.make_dir("lib");
  dir.write("lib/helptext.txt", "previous text store");
  dir.write("lib/helptext.dbf", "previous help table");
  dir.write("SHOP.hl2", "previous index file");
  dir.write("SHOP.hlp", help_source(3));
  spawn_support::Child holder;
  spawn_support::start(holder, {kLocker, dir.at("lib")}, dir.path(), dir.at("holder.out"), false);
  ASSERT_TRUE(spawn_support::wait_until([&] { return text_of(dir, "holder.out") == "held\n"; }));

  library_runs::Launch l{{TAVRELH1_PATH, "SHOP"}, dir.path(), stage_env(dir.at("lib"))};
  l.err = library_runs::output_file(dir, "err");
  const pid_t pid = library_runs::launch(l);
  ::close(l.err);
  const std::string waiting = "\r\nwaiting for another run on help library '" + dir.at("lib") + "'\r\n";
  ASSERT_TRUE(spawn_support::wait_until([&] { return text_of(dir, "err") == waiting; })) << dir.read("err");
  // The signal comes in the wait itself, in one of its steps.
  ASSERT_TRUE(spawn_support::wait_until([&] { return process_state::waits_in_pause(pid); }));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(library_runs::wait_status(pid), 128 + SIGTERM);
  EXPECT_EQ(dir.read("err"), waiting);
  EXPECT_EQ(dir.list("lib"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir.read("lib/helptext.txt"), "previous text store");
  EXPECT_EQ(dir.read("lib/helptext.dbf"), "previous help table");
  EXPECT_EQ(dir.read("SHOP.hl2"), "previous index file");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP.hl2", "SHOP.hlp", "err", "holder.out", "lib"}));
}

// Two runs at once on one library, from different help sources (two
// applications, one TVL_L), again and again: both succeed every time, and
// the library is always one run's pair of text store and help table, never
// one run's text store beside the other's help table.
TEST(OneRunAtATime, PairsOfRunsOnOneLibraryLeaveOneRunsLibrary) {
  constexpr int kPairs = 20;
  struct Source {
    std::string app;
    std::string text;
    std::string store, table;  // the library of this run alone
  };
  Source sources[] = {{"APPA", help_source(300, 1), "", ""}, {"APPB", help_source(200, 3), "", ""}};
  for (Source& s : sources) {
    TempDir alone;
    alone.make_dir("lib");
    alone.write(s.app + ".hlp", s.text);
    const testing_support::RunResult r =
        testing_support::run(TAVRELH1_PATH, "tavrelh1", {s.app},
                             {.cwd = alone.path(), .env = stage_env("lib"), .input = "", .timeout_seconds = 60});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    s.store = alone.read("lib/helptext.txt");
    s.table = alone.read("lib/helptext.dbf");
  }
  ASSERT_NE(sources[0].store, sources[1].store);

  TempDir dir;
  dir.make_dir("lib");
  for (const Source& s : sources) dir.write(s.app + ".hlp", s.text);
  int waited = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
      library_runs::Launch l{{TAVRELH1_PATH, sources[i].app}, dir.path(), stage_env("lib")};
      l.err = library_runs::output_file(dir, "err" + std::to_string(i));
      pids[i] = library_runs::launch(l);
      ::close(l.err);
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(library_runs::wait_status(pids[i]), 0) << dir.read("err" + std::to_string(i));
    const std::string store = dir.read("lib/helptext.txt");
    const std::string table = dir.read("lib/helptext.dbf");
    const bool one_runs = (store == sources[0].store && table == sources[0].table) ||
                          (store == sources[1].store && table == sources[1].table);
    EXPECT_TRUE(one_runs) << "the text store of one run beside the help table of another";
    for (int i = 0; i < 2; ++i) {
      if (dir.read("err" + std::to_string(i)).find("waiting for another run on help library 'lib'") !=
          std::string::npos) {
        ++waited;
      }
    }
    EXPECT_EQ(dir.list("lib"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
    if (HasFailure()) break;
  }
  std::printf("[library] %d pairs of runs, %d runs waited for the other\n", kPairs, waited);
}

// Symbolic links stand at the structure table's and the help table's names
// (to files outside the library, to a file that does not exist): stage two
// puts regular files in their place and never writes through them.
TEST(Links, ALinkAtAFixedNameIsReplacedAndWhatItPointsToIsUntouched) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  dir.write("precious1", "precious one");
  dir.write("precious2", "precious two");
  ASSERT_EQ(::symlink("../precious1", dir.at("SHOP/temporar.DBF").c_str()), 0);
  ASSERT_EQ(::symlink("../precious2", dir.at("SHOP/helptext.dbf").c_str()), 0);
  testing_support::RunResult r = run_stages(dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.read("precious1"), "precious one");
  EXPECT_EQ(dir.read("precious2"), "precious two");
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.at("SHOP/helptext.dbf")));
  EXPECT_EQ(dir.read("SHOP/helptext.dbf").size(), 355u + 3 * 33);

  // Links to nothing: nothing is created where they point.
  std::filesystem::remove(dir.at("SHOP/helptext.dbf"));
  ASSERT_EQ(::symlink("../nothing1", dir.at("SHOP/temporar.DBF").c_str()), 0);
  ASSERT_EQ(::symlink("../nothing2", dir.at("SHOP/helptext.dbf").c_str()), 0);
  r = run_stages(dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(dir.exists("nothing1"));
  EXPECT_FALSE(dir.exists("nothing2"));
  EXPECT_EQ(dir.read("SHOP/helptext.dbf").size(), 355u + 3 * 33);
}

}  // namespace
