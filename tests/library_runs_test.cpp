// library_runs_test.cpp - runs of both stages on one help library, end to
// end with the built programs: one run at a time (a second one waits and
// says so once, a signal ends its wait with nothing changed), and what
// earlier runs that were killed left beside the outputs is removed by the
// next run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/library_runs.h"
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
  return testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, {.cwd = dir.path(), .env = stage_env(tvl_l), .input = "", .timeout_seconds = 60});
}

// Temporaries of earlier runs that no longer run (a pid that no process can
// have) and of a run that still runs (this test). Under the library lock
// every temporary of the text store is a leftover; beside the index file,
// which no lock covers, only those of ended runs are.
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
  EXPECT_EQ(dir.list(), (std::vector<std::string>{".OTHER.hl2." + ended + "-0.tmp", ".SHOP.hl2." + alive + "-0.tmp",
                                                  "SHOP", "SHOP.hlp"}));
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
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(library_runs::wait_status(pid), 128 + SIGTERM);
  EXPECT_EQ(dir.read("err"), waiting);
  EXPECT_EQ(dir.list("lib"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir.read("lib/helptext.txt"), "previous text store");
  EXPECT_EQ(dir.read("lib/helptext.dbf"), "previous help table");
  EXPECT_EQ(dir.read("SHOP.hl2"), "previous index file");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP.hl2", "SHOP.hlp", "err", "holder.out", "lib"}));
}

}  // namespace
