// terminal_tmux_test.cpp - the prompts on a real terminal: prompt_demo runs
// in a private tmux server at 80 x 25; keys go in with send-keys and the
// screen comes back with capture-pane. Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::run;
using testing_support::TempDir;

// TOOLS_DIR comes from the build and is the directory of the demo program.
const std::string kDemo = std::string(TOOLS_DIR) + "/prompt_demo";

std::string find_tmux() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string at(std::string s, std::size_t col, std::string_view more) {
  s.resize(col, ' ');
  return s + std::string(more);
}

// The question starts at column 65 and has 12 characters, which puts the waiting cursor at column
// 77, the position the tests check.
const std::string kRetryRow =
    at("Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (3)", 65, "Retry? (Y/N)");
const std::string kPauseRow = at("proc TAVRELH2, paused...", 61, "  Continue?");

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = find_tmux();
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed: no terminal to test the prompts in";
    dir_.write("tmux.conf", "set -g status off\n");
  }

  void TearDown() override {
    if (started_) tmux({"kill-server"});
  }

  std::string tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", dir_.at("sock"), "-f", dir_.at("tmux.conf")});
    const auto result = run(tmux_, "tmux", args, {.cwd = "", .env = std::nullopt, .input = "",
                                                 .timeout_seconds = 10});
    return result.out;
  }

  void start(const std::string& scenario) {
    tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "t", kDemo, "--status",
          dir_.at("status"), scenario});
    started_ = true;
  }

  void keys(std::initializer_list<std::string> names) {
    for (const auto& name : names) tmux({"send-keys", "-t", "t", name});
  }

  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    std::stringstream screen(tmux({"capture-pane", "-p", "-t", "t"}));
    std::string line;
    while (std::getline(screen, line)) lines.push_back(trimmed(line));
    lines.resize(25);
    return lines;
  }

  std::string display(const std::string& format) {
    std::string out = tmux({"display-message", "-p", "-t", "t", format});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Polls until `done` holds; false after a few seconds.
  bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  bool row_is(int row, const std::string& text) {
    return wait_until([&] { return rows()[static_cast<std::size_t>(row)] == trimmed(text); });
  }

  // The exit status once the program has ended, -1 when it runs on.
  // (prompt_demo writes it to a file and stays, so the screen stays too.)
  int exit_status() {
    // The closing newline marks the number as complete, so a file caught between its creation and
    // its writing is not taken for a result.
    std::string status;
    wait_until([&] {
      status = dir_.exists("status") ? dir_.read("status") : "";
      return !status.empty() && status.back() == '\n';
    });
    return status.empty() ? -1 : std::stoi(status);
  }

  // Still running, and the screen still as it was, a moment after keys.
  void expect_unchanged(int row, const std::string& text, const std::string& cursor) {
    // That nothing happens gives no event to wait for, so a fixed pause is used, long enough for a
    // wrong reaction to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(dir_.exists("status")) << "the program has ended";
    EXPECT_EQ(rows()[static_cast<std::size_t>(row)], trimmed(text));
    EXPECT_EQ(display("#{cursor_x},#{cursor_y}"), cursor);
  }

  // Once the console is closed the terminal echoes again: typed keys show.
  bool echoes() {
    // The program stays after its end, so no shell is there to print these letters; they appear
    // when the terminal's own echo is on again. All rows are searched because the cursor may stand
    // anywhere.
    keys({"z", "q", "z"});
    return wait_until([&] {
      for (const auto& row : rows()) {
        if (row.find("zqz") != std::string::npos) return true;
      }
      return false;
    });
  }

  std::string tmux_;
  TempDir dir_;
  bool started_ = false;
};

// Ctrl-C must arrive as an ordinary key and not as a signal that ends the program. F5 and Up send
// several bytes each, none of which may count as an answer. A yes clears the question from row 0.
TEST_F(Terminal, RetryIgnoresOtherKeysAndCtrlCThenYRepeats) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow)) << rows()[0];
  EXPECT_EQ(display("#{window_width}x#{window_height} #{cursor_x},#{cursor_y}"), "80x25 77,0");
  keys({"x", "Enter", "F5", "Up", "Space", "5", "C-c"});
  expect_unchanged(0, kRetryRow, "77,0");
  keys({"y"});
  ASSERT_TRUE(row_is(1, "repeated")) << rows()[1];
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(rows()[0], "");
}

TEST_F(Terminal, RetryUpperNEndsWithTheQuestionLeftStanding) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  keys({"N"});
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(rows()[0], trimmed(kRetryRow));
  EXPECT_EQ(rows()[1], "");
  EXPECT_TRUE(echoes()) << "the terminal mode was not restored";
}

// Esc also begins the sequences of other keys. The pause in expect_unchanged() keeps it apart from
// the Y that follows, which must then count as a plain Y.
TEST_F(Terminal, LoneEscIsIgnoredByTheRetryPrompt) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  keys({"Escape"});
  expect_unchanged(0, kRetryRow, "77,0");
  keys({"Y"});
  EXPECT_EQ(exit_status(), 0);
}

// The first y answers the pause, not the retry. The pause has overwritten the question, which is
// not drawn again: row 0 stays blank, but the cursor is back at column 77 and a second y is
// needed.
TEST_F(Terminal, AltCPausesTheRetryPromptWhichThenStillWaits) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  keys({"M-c"});
  ASSERT_TRUE(row_is(0, kPauseRow)) << rows()[0];
  EXPECT_EQ(display("#{cursor_x},#{cursor_y}"), "73,0");
  keys({"y"});
  ASSERT_TRUE(row_is(0, ""));
  expect_unchanged(0, "", "77,0");
  keys({"y"});
  ASSERT_TRUE(row_is(1, "repeated"));
  EXPECT_EQ(exit_status(), 0);
}

// Alt with a capital C pauses as well, and Enter counts as a no.
TEST_F(Terminal, PauseAnsweredNoEnds) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  keys({"M-C"});
  ASSERT_TRUE(row_is(0, kPauseRow));
  keys({"Enter"});
  EXPECT_EQ(exit_status(), 1);
}

// The key t counts as a yes here. The demo prints its answer wherever the cursor is, so "+yes"
// directly behind "mark" proves that the cursor came back to row 10.
TEST_F(Terminal, ContinuePromptPutsTheCursorBack) {
  start("continue");
  ASSERT_TRUE(row_is(0, at("proc TAVRELH2, disk full", 61, "  Continue?"))) << rows()[0];
  EXPECT_EQ(display("#{cursor_x},#{cursor_y}"), "73,0");
  EXPECT_EQ(rows()[10], "     mark");
  keys({"t"});
  ASSERT_TRUE(row_is(10, "     mark+yes")) << rows()[10];
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(rows()[0], "");
}

TEST_F(Terminal, ContinuePromptNoForOtherKeys) {
  start("continue");
  ASSERT_TRUE(row_is(0, at("proc TAVRELH2, disk full", 61, "  Continue?")));
  keys({"n"});
  ASSERT_TRUE(row_is(10, "     mark+no")) << rows()[10];
  EXPECT_EQ(exit_status(), 0);
}

// Even y, a yes at the other prompts, ends the program with status 1.
TEST_F(Terminal, FatalStopEndsAfterAnyKey) {
  start("internal");
  ASSERT_TRUE(row_is(0, at("proc TAVRELH2, internal error 16", 61, "  Continue?"))) << rows()[0];
  keys({"y"});
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(rows()[0], "");
}

// An exit status in the file shows that the program handled the signal and ended in order, since a
// process killed outright could neither write it nor restore the echo.
TEST_F(Terminal, SigtermWhileThePromptWaitsEndsWithStatus1) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  const int pid = std::stoi(display("#{pane_pid}"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(exit_status(), 1);
  EXPECT_TRUE(echoes()) << "the terminal mode was not restored";
}

}  // namespace
