// ends_test.cpp - the ways a run can end from outside: SIGTERM and SIGHUP in
// the middle of the import, a terminal that closes while the Retry prompt
// waits, SIGINT, SIGQUIT and Ctrl-C at that prompt, and SIGKILL in the
// middle of stage one. The index file or help source is a FIFO that the test
// feeds, so "in the middle" is certain and not a matter of timing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process_state.h"
#include "support/spawn_support.h"
#include "support/test_support.h"

namespace {

using spawn_support::Child;
using spawn_support::read_until;
using spawn_support::start;
using spawn_support::wait_exit;
using spawn_support::wait_until;
using spawn_support::write_all;
using testing_support::TempDir;

std::uint32_t le(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

std::string index_lines(int first, int n) {
  std::string s;
  for (int i = first; i < first + n; ++i) s += "1," + std::to_string(i % 10000) + ",3,5,10,8,39,0,31,17\r\n";
  return s;
}

// ==== SIGTERM and SIGHUP in the middle of the import ====

class SignalInImport : public ::testing::TestWithParam<int> {};

// The import waits on the FIFO for more lines when the signal comes; with
// the next line it reaches its per-record check and ends through the quit
// step, which closes the help table: its header counts exactly the records
// on disk, the file ends with the marker, the exit status is 1, and the
// index file is not erased.
TEST_P(SignalInImport, EndsThroughTheQuitStepWithAWholeHelpTable) {
  TempDir dir;
  dir.make_dir("SHOP");
  ASSERT_EQ(::mkfifo(dir.at("SHOP.hl2").c_str(), 0644), 0);
  // Read and write, so that neither this open nor the program's opens block.
  const int fifo = ::open(dir.at("SHOP.hl2").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  constexpr int kFirst = 1500;
  write_all(fifo, index_lines(0, kFirst));

  Child child;
  start(child, {TAVRELH2_PATH, "SHOP"}, dir.path(), dir.at("out"), false);
  // Step 10 has erased the structure table: the import has begun, and it
  // waits for the bytes after the first lines.
  ASSERT_TRUE(wait_until([&] { return dir.exists("SHOP/helptext.dbf") && !dir.exists("SHOP/temporar.DBF"); }));
  ASSERT_TRUE(wait_until([&] { return process_state::waits_for_input(child.pid); }));
  ASSERT_EQ(::kill(child.pid, GetParam()), 0);
  // The signal taken while the import waits; the next lines come after it.
  ASSERT_TRUE(wait_until([&] { return !process_state::signal_pending(child.pid, GetParam()); }));
  write_all(fifo, index_lines(kFirst, 10));
  const int status = wait_exit(child, 10000);
  ::close(fifo);

  EXPECT_EQ(status, 1) << dir.read("out");
  EXPECT_EQ(dir.read("out").find("have been created"), std::string::npos);
  const std::string table = dir.read("SHOP/helptext.dbf");
  ASSERT_GE(table.size(), 355u);
  const std::uint32_t records = le(table, 4, 4);
  EXPECT_EQ(table.size(), 354u + 33u * records + 1) << records << " records counted";
  EXPECT_EQ(table.back(), '\x1a');
  EXPECT_GE(records, static_cast<std::uint32_t>(kFirst - 1));  // the last line waits for its lookahead
  EXPECT_LE(records, static_cast<std::uint32_t>(kFirst + 10));
  if (records > 0) {
    EXPECT_EQ(table.substr(354 + 33 * (records - 1), 3), " 1 ");
  }
  EXPECT_TRUE(dir.exists("SHOP.hl2"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInImport, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP"); });

// ==== The Retry prompt on a terminal ====

// The help library directory is missing: the Retry prompt waits on the
// terminal for Y or N.
class RetryOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("SHOP.hl2", index_lines(0, 3));
    start(child_, {TAVRELH2_PATH, "SHOP"}, dir_.path(), dir_.at("err"), true);
    ASSERT_TRUE(read_until(child_.input, screen_, "Retry? (Y/N)")) << screen_;
  }

  // Still running and waiting for a key, with nothing more on the screen
  // than what stood there.
  void expect_still_waiting() {
    EXPECT_TRUE(wait_until([&] { return process_state::waits_for_input_untimed(child_.pid); }))
        << "no longer waits for a key";
    const std::string more = spawn_support::read_now(child_.input);
    EXPECT_EQ(more, "") << "the screen changed";
    EXPECT_EQ(wait_exit(child_, 0), -1) << "the program ended";
  }

  TempDir dir_;
  Child child_;
  std::string screen_;
};

// Ctrl-C arrives as a key that the prompt drops; SIGINT and SIGQUIT from
// outside are ignored. N then ends the run with status 1.
TEST_F(RetryOnTerminal, CtrlCSigintAndSigquitChangeNothing) {
  ASSERT_TRUE(spawn_support::type(child_, "\x03")) << "Ctrl-C was not read as a key";
  expect_still_waiting();
  ASSERT_EQ(::kill(child_.pid, SIGINT), 0);
  ASSERT_EQ(::kill(child_.pid, SIGQUIT), 0);
  ASSERT_TRUE(wait_until([&] {
    return !process_state::signal_pending(child_.pid, SIGINT) && !process_state::signal_pending(child_.pid, SIGQUIT);
  }));
  expect_still_waiting();
  write_all(child_.input, "n");
  EXPECT_EQ(wait_exit(child_, 5000), 1);
  EXPECT_TRUE(dir_.exists("SHOP.hl2"));
}

// The terminal goes away (its other side is closed, as when a window or a
// connection closes): the hangup and the failing key reads end the run at
// once, with status 1, instead of a program that waits forever.
TEST_F(RetryOnTerminal, AClosedTerminalEndsTheRunWithStatus1) {
  ::close(child_.input);
  child_.input = -1;
  EXPECT_EQ(wait_exit(child_, 5000), 1) << "still waiting at the prompt after the terminal closed";
  EXPECT_TRUE(dir_.exists("SHOP.hl2"));
}

// ==== SIGTERM, SIGHUP and SIGINT in the middle of stage one ====

// A stop by a signal that can be caught removes the temporaries too: the
// previous outputs stay byte for byte and nothing else is left.
class SignalInStageOne : public ::testing::TestWithParam<int> {};

TEST_P(SignalInStageOne, KeepsThePreviousOutputsAndLeavesNoTemporary) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP/helptext.txt", "previous text store\r\n");
  dir.write("SHOP.hl2", "1,1,1,1,1,1,1,0,21,19\r\n");
  ASSERT_EQ(::mkfifo(dir.at("SHOP.hlp").c_str(), 0644), 0);
  const int fifo = ::open(dir.at("SHOP.hlp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  write_all(fifo, "1,1,1\r\n5,10,4,40\r\nsome help text\r\n\x01\r\n1,1,2\r\n");
  // A signal that whoever started the tests ignores (nohup, a background
  // job) would stay ignored in the program: start it with the default.
  ::signal(GetParam(), SIG_DFL);

  Child child;
  start(child, {TAVRELH1_PATH, "SHOP"}, dir.path(), dir.at("err"), false);
  ASSERT_TRUE(wait_until([&] {
    return dir.exists("err") && dir.read("err").find("Creating Help Texts") != std::string::npos;
  })) << dir.read("err");
  // It compiles what it has, then waits for more of the help source.
  ASSERT_TRUE(wait_until([&] { return process_state::waits_for_input(child.pid); }));
  ASSERT_EQ(::kill(child.pid, GetParam()), 0);
  EXPECT_EQ(wait_exit(child, 5000), 128 + GetParam());
  ::close(fifo);

  EXPECT_EQ(dir.read("SHOP/helptext.txt"), "previous text store\r\n");
  EXPECT_EQ(dir.read("SHOP.hl2"), "1,1,1,1,1,1,1,0,21,19\r\n");
  EXPECT_EQ(dir.list("SHOP"), std::vector<std::string>{"helptext.txt"});
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp", "err"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInStageOne, ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
  return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
});

// ==== SIGKILL in the middle of stage one ====

// Nothing can run after SIGKILL, so stage one must never have touched the
// previous outputs before it has finished: they stay byte for byte, and
// stage two never ran. Only the temporaries that were being written may be
// left, beside the outputs, under names of their own.
TEST(KillStageOne, KeepsThePreviousOutputs) {
  TempDir dir;
  dir.make_dir("SHOP");
  const std::string previous_store = "previous text store\r\n";
  const std::string previous_index = "1,1,1,1,1,1,1,0,21,19\r\n";
  const std::string previous_table = "previous help table";
  dir.write("SHOP/helptext.txt", previous_store);
  dir.write("SHOP/helptext.dbf", previous_table);
  dir.write("SHOP.hl2", previous_index);
  ASSERT_EQ(::mkfifo(dir.at("SHOP.hlp").c_str(), 0644), 0);
  const int fifo = ::open(dir.at("SHOP.hlp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  std::string source;
  for (int i = 0; i < 500; ++i) source += "1,1," + std::to_string(i) + "\r\n5,10,4,40\r\nsome help text\r\n\x01\r\n";
  write_all(fifo, source);

  Child child;
  start(child, {TAVRELH1_PATH, "SHOP"}, dir.path(), dir.at("err"), false);
  ASSERT_TRUE(wait_until([&] {
    return dir.exists("err") && dir.read("err").find("Creating Help Texts") != std::string::npos;
  })) << dir.read("err");
  // It compiles what it has, then waits for more of the help source.
  ASSERT_TRUE(wait_until([&] { return process_state::waits_for_input(child.pid); }));
  ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
  EXPECT_EQ(wait_exit(child, 5000), 128 + SIGKILL);
  ::close(fifo);

  EXPECT_EQ(dir.read("SHOP/helptext.txt"), previous_store);
  EXPECT_EQ(dir.read("SHOP/helptext.dbf"), previous_table);
  EXPECT_EQ(dir.read("SHOP.hl2"), previous_index);
  EXPECT_FALSE(dir.exists("SHOP/temporar.DBF"));
  // A killed run cannot remove its temporaries: hidden files beside the
  // outputs, never the outputs' own names.
  const auto leftovers = [&](const std::string& sub, std::vector<std::string> known) {
    std::vector<std::string> other;
    for (const std::string& name : dir.list(sub)) {
      if (std::find(known.begin(), known.end(), name) != known.end()) continue;
      const bool temporary = name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
      if (!temporary) other.push_back(name);
    }
    return other;
  };
  EXPECT_EQ(leftovers("SHOP", {"helptext.txt", "helptext.dbf"}), std::vector<std::string>{});
  EXPECT_EQ(leftovers("", {"SHOP", "SHOP.hl2", "SHOP.hlp", "err"}), std::vector<std::string>{});
}

}  // namespace
