// tool_show_test.cpp - `tavrelh show`: the window on the 80 x 25 screen, cell
// by cell, in plain text and with colour in a real terminal.
#include <gtest/gtest.h>

#include "support/tmux.h"
#include "support/tool_fixture.h"
#include "tool/reading/display_text.h"

namespace {

using namespace tool_tests;

// The character at row, column of a screen given as lines of UTF-8.
std::string cell(const std::vector<std::string>& rows, std::size_t row, std::size_t col) {
  if (row >= rows.size()) return "";
  const std::vector<std::string> chars = tool::split_utf8(rows[row]);
  return col < chars.size() ? chars[col] : "";
}

std::string cells(const std::vector<std::string>& rows, std::size_t row, std::size_t col, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += cell(rows, row, col + i);
  return out;
}

using Show = ToolTest;

TEST_F(Show, WorkedExamplePlain) {
  build("SHOP", kExample);
  const RunResult r = tavrelh({"show", "1,2,3", "SHOP", "--plain"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 25u) << r.out;
  for (const std::string& row : rows) EXPECT_EQ(tool::split_utf8(row).size(), 80u) << row;
  EXPECT_EQ(cell(rows, 5, 10), "┌");
  EXPECT_EQ(cell(rows, 5, 39), "┐");
  EXPECT_EQ(cell(rows, 8, 10), "└");
  EXPECT_EQ(cell(rows, 8, 39), "┘");
  std::string top_edge;
  for (int i = 0; i < 28; ++i) top_edge += "─";
  EXPECT_EQ(cells(rows, 5, 11, 28), top_edge);
  EXPECT_EQ(cell(rows, 6, 10), "│");
  EXPECT_EQ(cells(rows, 6, 11, 17), "Type the customer");
  EXPECT_EQ(cells(rows, 7, 11, 12), "number here.");
  EXPECT_EQ(cell(rows, 6, 9), " ");
  EXPECT_EQ(cell(rows, 4, 10), " ");
  EXPECT_EQ(cell(rows, 9, 39), " ");
  EXPECT_EQ(r.err, "");
}

TEST_F(Show, AsciiFrame) {
  build("SHOP", kExample);
  const RunResult r = tavrelh({"show", "--ascii", "1,2,4", "SHOP"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[12].substr(20, 40), "+" + std::string(38, '-') + "+");
  EXPECT_EQ(rows[13].substr(20, 12), "|Full name. ");
  EXPECT_EQ(rows[14].substr(20, 1), "+");
  EXPECT_EQ(rows[14].substr(59, 1), "+");
}

// A window that reaches past the screen's right and bottom edges is drawn as
// far as the screen goes, with a note under the screen; text is cut at the
// frame and at the screen.
TEST_F(Show, ClippedWindow) {
  build("CLIP", "9,9,9\r\n20,70,9,20\r\nA text wider than the part of the window on the screen\r\n\x01\r\n");
  const RunResult r = tavrelh({"show", "--ascii", "9,9,9", "CLIP"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 26u) << r.out;
  EXPECT_EQ(rows[20].substr(70), "+---------");
  EXPECT_EQ(rows[21].substr(70), "|A text wi");
  EXPECT_EQ(rows[24].substr(70), "|         ");
  EXPECT_EQ(rows[19], std::string(80, ' '));
  EXPECT_EQ(rows[25], "window 20,70-28,89 does not fit the 80 x 25 screen: drawn clipped");
}

TEST_F(Show, MissingKeyAndBadKey) {
  build("SHOP", kExample);
  RunResult r = tavrelh({"show", "9,9,9", "SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tavrelh: SHOP/helptext.dbf: no record with key 9,9,9\n");
  r = tavrelh({"show", "1,2", "SHOP"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: key '1,2' is not three numbers such as 1,2,3\n");
  r = tavrelh({"show", "1,2,3", "NONE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: NONE/helptext.dbf: no such directory\n");
}

// `tavrelh show 1,2,3 SHOP` of the worked example in a tmux pane of
// 80 x 25, with these variables added to the environment.
void show_in_tmux(testing_support::Tmux& tmux, const std::string& run_dir, std::map<std::string, std::string> env) {
  testing_support::PaneOptions pane;
  pane.cwd = run_dir;
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  pane.env = env;
  tmux.start({TAVRELH_PATH, "show", "1,2,3", "SHOP"}, pane);
}

// On a terminal: colour and box characters, 80 x 25, as tmux shows them.
TEST_F(Show, ColourInATerminal) {
  testing_support::Tmux tmux(dir_);
  if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
  build("SHOP", kExample);
  show_in_tmux(tmux, dir_.at("run"), env_);
  ASSERT_EQ(tmux.exit_status(), 0);
  const std::vector<std::string> rows = tmux.rows();
  ASSERT_GE(rows.size(), 9u);
  EXPECT_EQ(cell(rows, 5, 10), "┌");
  EXPECT_EQ(cell(rows, 8, 39), "┘");
  EXPECT_EQ(cells(rows, 6, 11, 17), "Type the customer");
  // The colours: the frame and the inside white on blue.
  const std::string coloured = tmux.command({"capture-pane", "-p", "-e", "-t", "0"});
  EXPECT_NE(coloured.find("44m┌"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("Type the customer"), std::string::npos);
}

TEST_F(Show, NoColourWithNoColorSet) {
  testing_support::Tmux tmux(dir_);
  if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
  build("SHOP", kExample);
  std::map<std::string, std::string> env = env_;
  env["NO_COLOR"] = "1";
  show_in_tmux(tmux, dir_.at("run"), env);
  ASSERT_EQ(tmux.exit_status(), 0);
  const std::string coloured = tmux.command({"capture-pane", "-p", "-e", "-t", "0"});
  EXPECT_EQ(coloured.find("\x1b["), std::string::npos) << coloured;
  EXPECT_EQ(cell(tmux.rows(), 5, 10), "┌");
}

}  // namespace
