// console_terminal_test.cpp - the bytes of the terminal face at start and at
// exit: prompt_demo runs on a pty whose other side the test plays, answering
// (or not) the question where the cursor is.
#include <gtest/gtest.h>

#include <string>

#include "support/spawn_support.h"
#include "support/test_support.h"

namespace {

using spawn_support::Child;
using spawn_support::read_until;
using spawn_support::wait_exit;
using spawn_support::write_all;
using testing_support::hex;
using testing_support::TempDir;

const std::string kDemo = std::string(TOOLS_DIR) + "/prompt_demo";
const std::string kAskCursor = "\x1b[6n";
const std::string kQuestion = "  Continue? ";
const std::string kSave = "\0337";
const std::string kRestore = "\0338";

// prompt_demo continue-first on a terminal: the Continue prompt before any
// other output, "+yes" or "+no" at the cursor, then one more key.
class TerminalStart : public ::testing::Test {
 protected:
  void SetUp() override {
    spawn_support::start(child_, {kDemo, "continue-first"}, dir_.path(), dir_.at("err"), true);
    ASSERT_TRUE(read_until(child_.input, out_, kAskCursor)) << hex(out_);
  }

  // Everything the program writes from now until `text` has appeared.
  std::string until(const std::string& text) {
    const std::size_t from = out_.size();
    EXPECT_TRUE(read_until(child_.input, out_, text)) << hex(out_);
    return out_.substr(from);
  }

  // Answers the last key and reads the rest of the run.
  std::string to_the_end() {
    write_all(child_.input, "x");
    EXPECT_EQ(wait_exit(child_, 10000), 0);
    return spawn_support::read_rest(child_.input);
  }

  TempDir dir_;
  Child child_;
  std::string out_;
};

// The answer row 6, column 4: the prompt goes back there by the program's
// own positioning, never by the terminal's save and restore; at the end the
// cursor stands at the start of row 7, the line after "+no".
TEST_F(TerminalStart, AnsweredCursorMakesSaveAndRestoreTheProgramsOwn) {
  write_all(child_.input, "\x1b[6;4R");
  until(kQuestion);
  write_all(child_.input, "n");
  const std::string after_prompt = until("+no");
  EXPECT_EQ(after_prompt.find("\x1b[6;4H+no"), after_prompt.size() - 9) << hex(after_prompt);
  const std::string rest = to_the_end();
  EXPECT_EQ(rest, "\x1b[7;1H") << hex(rest);
  const std::string all = out_ + rest;
  EXPECT_EQ(all.find(kSave), std::string::npos) << hex(all);
  EXPECT_EQ(all.find(kRestore), std::string::npos) << hex(all);
}

// A key typed before the answer came is kept and answers the prompt.
TEST_F(TerminalStart, KeyTypedBeforeTheAnswerAnswersThePrompt) {
  write_all(child_.input, "t\x1b[6;4R");
  const std::string shown = until("+yes");
  EXPECT_NE(shown.find(kQuestion), std::string::npos) << hex(shown);
  to_the_end();
}

// No answer: the terminal's own save and restore, as before, and nothing
// moves at the end. An answer that comes after all is not taken as a key.
TEST_F(TerminalStart, WithoutAnAnswerTheTerminalSavesAndNothingMovesAtTheEnd) {
  const std::string before = until(kQuestion);
  EXPECT_EQ(before.find(kSave), 0u) << hex(before);
  ASSERT_TRUE(spawn_support::type(child_, "\x1b[6;4R")) << "the late answer was not read";
  const std::string more = spawn_support::read_now(child_.input);
  EXPECT_EQ(more.find('+'), std::string::npos) << "the late answer answered the prompt: " << hex(more);
  write_all(child_.input, "y");
  const std::string after = until("+yes");
  EXPECT_NE(after.find(kRestore + "+yes"), std::string::npos) << hex(after);
  EXPECT_EQ(to_the_end(), "");
}

// No answer, and the Retry prompt is the first thing to position the cursor
// (as in a run in the background): the terminal saves the cursor where the
// text flow ended before row 0 is written, and N puts it back there at the
// end, so that the shell does not go on after "(Y/N)" on row 0.
TEST(TerminalEnd, WithoutAnAnswerTheRetryPromptAnsweredNEndsWhereTheTextFlowEnded) {
  TempDir dir;
  Child child;
  spawn_support::start(child, {kDemo, "retry", "SHOP\\helptext.dbf"}, dir.path(), dir.at("err"), true);
  std::string out;
  ASSERT_TRUE(read_until(child.input, out, kAskCursor)) << hex(out);
  ASSERT_TRUE(read_until(child.input, out, "Retry? (Y/N)")) << hex(out);
  const std::size_t first_move = out.find("\x1b[1;1H");
  ASSERT_NE(first_move, std::string::npos) << hex(out);
  EXPECT_NE(out.substr(0, first_move).find(kSave), std::string::npos) << hex(out);
  write_all(child.input, "N");
  EXPECT_EQ(wait_exit(child, 10000), 1);
  const std::string rest = spawn_support::read_rest(child.input);
  EXPECT_EQ(rest, kRestore) << hex(rest);
}

}  // namespace
