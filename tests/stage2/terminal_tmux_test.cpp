// terminal_tmux_test.cpp - the prompts on a real terminal: prompt_demo runs
// in a private tmux server at 80 x 25; keys go in with send-keys and the
// screen comes back with capture-pane. Skipped when tmux is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/process_state.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace {

using testing_support::at;
using testing_support::TempDir;
using testing_support::Tmux;
using testing_support::trimmed;
using testing_support::wait_until;

const std::string kDemo = std::string(TOOLS_DIR) + "/prompt_demo";

const std::string kRetryRow = at("Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (3)", 65, "Retry? (Y/N)");
const std::string kPauseRow = at("proc TAVRELH2, paused...", 61, "  Continue?");

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_.available()) GTEST_SKIP() << "tmux is not installed: no terminal to test the prompts in";
  }

  void start(const std::string& scenario) {
    // Signalled by the pane's pid, and staying once done: the pane's
    // own process.
    tmux_.start({kDemo, "--status", dir_.at("status"), scenario}, {.cwd = "", .env = std::nullopt, .direct = true});
  }

  void keys(std::initializer_list<std::string> names) { tmux_.keys(names); }
  std::vector<std::string> rows() { return tmux_.rows(); }
  std::string display(const std::string& format) { return tmux_.display(format); }
  bool row_is(int row, const std::string& text) { return tmux_.row_is(row, text); }

  // The exit status once the program has ended, -1 when it runs on.
  // (prompt_demo writes it to a file and stays, so the screen stays too.)
  int exit_status() {
    std::string status;
    wait_until([&] {
      status = dir_.exists("status") ? dir_.read("status") : "";
      return !status.empty() && status.back() == '\n';
    });
    return status.empty() ? -1 : std::stoi(status);
  }

  // Still running and waiting for a key, the screen as it was.
  void expect_unchanged(int row, const std::string& text, const std::string& cursor) {
    const pid_t program = tmux_.program_pid();
    EXPECT_TRUE(wait_until([&] { return process_state::waits_for_input_untimed(program); }))
        << "no longer waits for a key";
    EXPECT_FALSE(dir_.exists("status")) << "the program has ended";
    EXPECT_EQ(rows()[static_cast<std::size_t>(row)], trimmed(text));
    EXPECT_EQ(display("#{cursor_x},#{cursor_y}"), cursor);
  }

  // Once the console is closed the terminal echoes again: typed keys show.
  bool echoes() {
    keys({"z", "q", "z"});
    return wait_until([&] {
      for (const auto& row : rows()) {
        if (row.find("zqz") != std::string::npos) return true;
      }
      return false;
    });
  }

  TempDir dir_;
  Tmux tmux_{dir_};
};

TEST_F(Terminal, RetryIgnoresOtherKeysAndCtrlCThenYRepeats) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow)) << rows()[0];
  EXPECT_EQ(display("#{window_width}x#{window_height} #{cursor_x},#{cursor_y}"), "80x25 77,0");
  ASSERT_TRUE(tmux_.keys_read({"x", "Enter", "F5", "Up", "Space", "5", "C-c"}));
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

TEST_F(Terminal, LoneEscIsIgnoredByTheRetryPrompt) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  ASSERT_TRUE(tmux_.keys_read({"Escape"}));
  expect_unchanged(0, kRetryRow, "77,0");
  keys({"Y"});
  EXPECT_EQ(exit_status(), 0);
}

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

TEST_F(Terminal, PauseAnsweredNoEnds) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  keys({"M-C"});
  ASSERT_TRUE(row_is(0, kPauseRow));
  keys({"Enter"});
  EXPECT_EQ(exit_status(), 1);
}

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

TEST_F(Terminal, FatalStopEndsAfterAnyKey) {
  start("internal");
  ASSERT_TRUE(row_is(0, at("proc TAVRELH2, internal error 16", 61, "  Continue?"))) << rows()[0];
  keys({"y"});
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(rows()[0], "");
}

TEST_F(Terminal, SigtermWhileThePromptWaitsEndsWithStatus1) {
  start("retry");
  ASSERT_TRUE(row_is(0, kRetryRow));
  const int pid = std::stoi(display("#{pane_pid}"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(exit_status(), 1);
  EXPECT_TRUE(echoes()) << "the terminal mode was not restored";
}

}  // namespace
