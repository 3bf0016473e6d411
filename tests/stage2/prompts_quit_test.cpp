// prompts_quit_test.cpp - the quit step: its counter, the program-end
// closing it runs, failures met while closing, and the exit status.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/signals.h"
#include "stage2/prompts.h"
#include "support/console_memory.h"

namespace {

using stage2::FailureClass;

struct Quit : ::testing::Test {
  testing_support::MemoryConsole console;
  int closings = 0;
  // What the closing does on its n-th run (1-based); true: no failed write.
  std::function<bool(int)> closing = [](int) { return true; };
  stage2::Prompts prompts{console};

  Quit() { console.fill('#'); }
  ~Quit() override { platform::clear_termination(); }

  // The quit step after quit() has ended the run.
  int quit_status() {
    EXPECT_THROW(prompts.quit(), stage2::QuitRequest);
    return prompts.quit_step([this] { return closing(++closings); });
  }

  void expect_screen_untouched() {
    for (int r = 0; r < platform::kScreenRows; ++r) {
      EXPECT_EQ(console.row(r), std::string(80, '#')) << "row " << r;
    }
  }
};

TEST_F(Quit, AfterTheClosingMessageAndAGoodClosingStatus0) {
  prompts.finished = true;
  console.move_to(2, 9);
  EXPECT_EQ(quit_status(), 0);
  EXPECT_EQ(closings, 1);
  expect_screen_untouched();
  EXPECT_EQ(console.cursor(), (platform::CursorPos{2, 9}));
}

TEST_F(Quit, BeforeTheClosingMessageStatus1) {
  EXPECT_EQ(quit_status(), 1);
  EXPECT_EQ(closings, 1);
}

TEST_F(Quit, AFailedWriteWhileClosingGivesStatus1) {
  prompts.finished = true;
  closing = [](int) { return false; };
  EXPECT_EQ(quit_status(), 1);
  EXPECT_EQ(closings, 1);
}

TEST_F(Quit, AFailureWhileClosingReentersWithoutAWord) {
  prompts.finished = true;
  closing = [this](int n) {
    if (n == 1) prompts.report(FailureClass::kOpenError, {});
    return true;
  };
  EXPECT_EQ(quit_status(), 1);
  EXPECT_EQ(closings, 2);  // the second entry tried the closing again
  EXPECT_TRUE(console.waits().empty());
  expect_screen_untouched();
}

TEST_F(Quit, DiskFullWhileClosingShowsNoPrompt) {
  prompts.finished = true;
  closing = [this](int n) {
    if (n == 1) prompts.disk_full();
    return true;
  };
  EXPECT_EQ(quit_status(), 1);
  EXPECT_EQ(closings, 2);
  EXPECT_TRUE(console.waits().empty());
  expect_screen_untouched();
}

TEST_F(Quit, TheFifthEntryGoesStraightToTheEnd) {
  prompts.finished = true;
  closing = [this](int) {
    prompts.report(FailureClass::kNoTable, {});
    return true;
  };
  EXPECT_EQ(quit_status(), 1);
  EXPECT_EQ(closings, 4);  // entries 1 to 4 close; the fifth does not
  expect_screen_untouched();
}

TEST_F(Quit, AFailureReportedAfterTheEndEndsAtOnceWithoutAWord) {
  prompts.finished = true;
  EXPECT_EQ(quit_status(), 0);
  EXPECT_THROW(prompts.report(FailureClass::kOpenError, {}), stage2::QuitRequest);
  EXPECT_THROW(prompts.disk_full(), stage2::QuitRequest);
  EXPECT_EQ(closings, 1);
  EXPECT_TRUE(console.waits().empty());
  expect_screen_untouched();
}

TEST_F(Quit, ASignalDuringTheClosingGivesStatus1) {
  prompts.finished = true;
  closing = [](int) {
    platform::request_termination();
    return true;
  };
  EXPECT_EQ(quit_status(), 1);
}

}  // namespace
