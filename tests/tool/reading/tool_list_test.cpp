// tool_list_test.cpp - `tavrelh list`: one line per record, JSON for
// scripts, the same values for a table that GDAL's ogr2ogr wrote from the
// same records, the first text line cut to the terminal's width, and a
// table file alone (--table) as git's textconv shows a library's changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/tmux.h"
#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

using List = ToolTest;

TEST_F(List, WorkedExample) {
  build("SHOP", kExample);
  const RunResult r = tavrelh({"list", "SHOP"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1,2,3       5,10-8,39          0    31  17  Type the customer\n"
            "1,2,4       12,20-14,59       31    10  10  Full name.\n");
  EXPECT_EQ(r.err, "");
}

// A deleted record: "*" first in list (the columns stay where they were),
// a line after the window in show.
TEST_F(List, ADeletedRecordIsMarkedInListAndShow) {
  dir_.make_dir("run/L");
  write("L/helptext.dbf", help_table_bytes({record_of(kRecord1, '*'), record_of(kRecord2)}));
  write("L/helptext.txt", kExampleStore);
  RunResult r = tavrelh({"list", "L"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "*1,2,3      5,10-8,39          0    31  17  Type the customer\n"
            "1,2,4       12,20-14,59       31    10  10  Full name.\n");
  r = tavrelh({"show", "--plain", "1,2,3", "L"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).back(), "record 1 (key 1,2,3) is marked deleted");
  r = tavrelh({"show", "--plain", "1,2,4", "L"});
  EXPECT_EQ(r.out.find("deleted"), std::string::npos);
}

// Numbers stored with decimals ("1.000") read as the numbers themselves:
// list gives the lines of the library the stages build, and decompile
// writes the source back (status 0, a note on how they were stored).
TEST_F(List, NumbersWithDecimalsReadAsTheNumbers) {
  build("SHOP", kExample);
  dir_.make_dir("run/L");
  write("L/helptext.dbf", decimal_help_table_bytes({kRecord1, kRecord2}));
  write("L/helptext.txt", kExampleStore);
  RunResult r = tavrelh({"list", "L"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tavrelh({"list", "SHOP"}).out);
  r = tavrelh({"decompile", "L", "-o", "L.hlp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("store their numbers aligned or padded otherwise"), std::string::npos) << r.err;
  ASSERT_EQ(tavrelh({"decompile", "SHOP", "-o", "SHOP2.hlp"}).status, 0);
  EXPECT_EQ(read("L.hlp").substr(read("L.hlp").find('\n')), read("SHOP2.hlp").substr(read("SHOP2.hlp").find('\n')));
}

TEST_F(List, JsonWithCellsThatAreNoNumbers) {
  dir_.make_dir("run/L");
  write("L/helptext.dbf", help_table_bytes({record_of({"HE", "2", "3", "5", "10", "8", "39", "0", "31", "17"}),
                                            record_of({"1", "2", "4", "12", "20", "14", "59", "31", "10", "10"})}));
  write("L/helptext.txt", "Type the customer\r\nnumber here.Full n\x82me.");
  const RunResult r = tavrelh({"list", "--json", "L"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_TRUE(j[0]["Viewset"].is_null());
  EXPECT_EQ(j[0]["Viewset_raw"], "HE");
  EXPECT_EQ(j[0]["Window"], 2);
  EXPECT_EQ(j[0]["RightDnCol"], 39);
  EXPECT_EQ(j[0]["text"], "Type the customer\nnumber here.");
  EXPECT_EQ(j[1]["record"], 2);
  EXPECT_EQ(j[1]["HelpTextP"], 31);
  EXPECT_FALSE(j[1].contains("Viewset_raw"));
  EXPECT_EQ(j[1]["text"], "Full n\u00e9me.");  // 0x82 in code page 437
  const RunResult w = tavrelh({"list", "--json", "--codepage", "1252", "L"});
  EXPECT_EQ(nlohmann::json::parse(w.out)[1]["text"], "Full n\u201ame.");  // 0x82 in code page 1252
}

TEST_F(List, EmptyLibraryAndBadCodePage) {
  dir_.make_dir("run/E");
  write("E/helptext.dbf", help_table_bytes({}));
  write("E/helptext.txt", "");
  RunResult r = tavrelh({"list", "E"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  r = tavrelh({"list", "--json", "E"});
  EXPECT_EQ(r.out, "[]\n");
  r = tavrelh({"list", "--codepage", "866", "E"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: code page '866' is not one of 437, 850, 1252, utf-8\n");
}

// --library names the directory; TVL_L counts only when it holds more
// than blanks, as for the stages.
TEST_F(List, LibraryDirectory) {
  build("SHOP", kExample);
  std::filesystem::rename(dir_.at("run/SHOP"), dir_.at("run/elsewhere"));
  EXPECT_EQ(lines_of(tavrelh({"list", "--library", "elsewhere", "SHOP"}).out).size(), 2u);
  EXPECT_EQ(lines_of(tavrelh({"list", "SHOP"}, {{"TVL_L", "elsewhere"}}).out).size(), 2u);
  const RunResult blank = tavrelh({"list", "SHOP"}, {{"TVL_L", " \t"}});
  EXPECT_EQ(blank.status, 2);
  EXPECT_EQ(blank.err, "tavrelh: SHOP/helptext.dbf: no such directory\n");
}

// The table ogr2ogr writes from the index lines that stage one gave (a
// header of 32n+33, numbers right-aligned, no deletion flag written by us)
// lists exactly as the table of the stages.
TEST_F(List, TableWrittenByGdal) {
  if (!std::filesystem::exists("/usr/bin/ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  const std::string shop = testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp");
  build("SHOP", shop);
  // Stage one alone, with a stage two that does nothing, leaves the index file.
  dir_.make_dir("one");
  dir_.make_dir("one/G");
  dir_.write("one/G.hlp", shop);
  testing_support::RunOptions options;
  options.cwd = dir_.at("one");
  options.env = std::map<std::string, std::string>{{"PATH", "/nonexistent"}};
  testing_support::run(TAVRELH1_PATH, "tavrelh1", {"G"}, options);
  std::string csv = "VIEWSET,WINDOW,FIELD,LEFTUPROW,LEFTUPCOL,RIGHTDNROW,RIGHTDNCOL,HELPTEXTP,HELPTEXTL,MAXLINELEN\n";
  for (const char c : dir_.read("one/G.hl2")) {
    if (c != '\r') csv += c;
  }
  dir_.write("one/g.csv", csv);
  dir_.write("one/g.csvt",
             "Integer(2),Integer(4),Integer(3),Integer(2),Integer(2),Integer(2),Integer(2),Integer(7),"
             "Integer(5),Integer(3)\n");
  const RunResult ogr =
      testing_support::run("/usr/bin/ogr2ogr", "ogr2ogr", {"-f", "ESRI Shapefile", "out", "g.csv"}, options);
  ASSERT_EQ(ogr.status, 0) << ogr.err;
  dir_.make_dir("run/G");
  std::filesystem::copy_file(dir_.at("one/out/g.dbf"), dir_.at("run/G/helptext.dbf"));
  std::filesystem::copy_file(dir_.at("one/G/helptext.txt"), dir_.at("run/G/helptext.txt"));
  const std::string gdal = read("G/helptext.dbf");
  ASSERT_GT(gdal.size(), 9u);
  EXPECT_EQ(static_cast<unsigned char>(gdal[8]) | static_cast<unsigned char>(gdal[9]) << 8, 353) << "32n+33";

  const RunResult ours = tavrelh({"list", "SHOP"});
  const RunResult theirs = tavrelh({"list", "G"});
  EXPECT_EQ(ours.status, 0);
  EXPECT_EQ(theirs.status, 0) << theirs.err;
  EXPECT_EQ(lines_of(theirs.out).size(), 8u);
  EXPECT_EQ(theirs.out, ours.out);
  EXPECT_EQ(tavrelh({"list", "--json", "G"}).out, tavrelh({"list", "--json", "SHOP"}).out);
  // Its check finds what the stages' table gives, and nothing about its form.
  EXPECT_EQ(tavrelh({"check", "G"}).out, [&] {
    std::string out = tavrelh({"check", "SHOP"}).out;
    for (std::size_t at; (at = out.find("SHOP/")) != std::string::npos;) out.replace(at, 5, "G/");
    return out;
  }());
}

// On a terminal the first text line is cut to the terminal's width.
TEST_F(List, CutToTheTerminalWidth) {
  testing_support::Tmux tmux(dir_);
  if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
  build("W", "1,2,3\r\n5,10,4,70\r\n" + std::string(70, 'x') + "\r\n\x01\r\n");
  testing_support::PaneOptions pane;
  pane.cwd = dir_.at("run");
  pane.env = env_;
  (*pane.env)["TERM"] = "xterm-256color";
  tmux.start({TAVRELH_PATH, "list", "W"}, pane);
  ASSERT_EQ(tmux.exit_status(), 0);
  const std::vector<std::string> rows = tmux.rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "1,2,3       5,10-8,79          0    70  70  " + std::string(80 - 44, 'x'));
  EXPECT_EQ(rows.size() > 1 ? rows[1] : "", "");
}

// --table reads the table file alone, whatever its name and wherever it
// lies (git hands a textconv a copy in a temporary file): the lines of list
// without the texts, and null texts in JSON.
TEST_F(List, ATableFileAloneListsWithoutTheTexts) {
  build("SHOP", kExample);
  std::filesystem::copy_file(dir_.at("run/SHOP/helptext.dbf"), dir_.at("run/Ab12_helptext.dbf"));
  RunResult r = tavrelh({"list", "--table", "Ab12_helptext.dbf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1,2,3       5,10-8,39          0    31  17\n"
            "1,2,4       12,20-14,59       31    10  10\n");
  r = tavrelh({"list", "--json", "--table", "Ab12_helptext.dbf"});
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_TRUE(j[0]["text"].is_null());
  EXPECT_EQ(j[1]["RightDnCol"], 59);
  // Nothing else goes with it; a file that is no table is said so.
  EXPECT_EQ(tavrelh({"list", "--table", "Ab12_helptext.dbf", "SHOP"}).status, 2);
  r = tavrelh({"list", "--table", "SHOP.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("tavrelh: SHOP.hlp: not a dBASE table"), std::string::npos) << r.err;
}

// The textconv of the README in a real git: `git diff` between two commits
// of a library shows the table's records that changed as lines of list,
// where git alone says "Binary files differ".
TEST_F(List, GitDiffShowsTheTableThroughTheTextconv) {
  if (!std::filesystem::exists("/usr/bin/git")) GTEST_SKIP() << "git is not installed";
  std::filesystem::copy_file(TAVRELH_PATH, dir_.at("bin/tavrelh"));
  dir_.make_dir("home");
  dir_.make_dir("run/repo");
  dir_.make_dir("run/repo/SHOP");
  testing_support::RunOptions options;
  options.cwd = dir_.at("run/repo");
  options.env = std::map<std::string, std::string>{{"PATH", dir_.at("bin") + ":/usr/bin:/bin"},
                                                   {"HOME", dir_.at("home")},
                                                   {"GIT_CONFIG_NOSYSTEM", "1"},
                                                   {"GIT_AUTHOR_NAME", "a"},
                                                   {"GIT_AUTHOR_EMAIL", "a@example.org"},
                                                   {"GIT_COMMITTER_NAME", "a"},
                                                   {"GIT_COMMITTER_EMAIL", "a@example.org"}};
  const auto git = [&](const std::vector<std::string>& args) {
    const RunResult r = testing_support::run("/usr/bin/git", "git", args, options);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << r.err;
    return r.out;
  };
  const auto tavrelh_in_repo = [&](const std::vector<std::string>& args) {
    const RunResult r = testing_support::run(TAVRELH_PATH, "tavrelh", args, options);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << r.err;
    return lines_of(r.out);
  };
  git({"init", "-q"});
  git({"config", "diff.tavrelh.textconv", "tavrelh list --table"});
  dir_.write("run/repo/.gitattributes", "*.dbf diff=tavrelh\n*.DBF diff=tavrelh\n");
  std::string source = testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp");
  dir_.write("run/repo/SHOP.hlp", source);
  tavrelh_in_repo({"build", "SHOP"});
  const std::vector<std::string> before = tavrelh_in_repo({"list", "--table", "SHOP/helptext.dbf"});
  git({"add", "."});
  git({"commit", "-q", "-m", "first"});

  // 1,2,1 a row taller; the last record, 3,1,1, a longer text.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"5,10,4,30\r\n", "5,10,5,30\r\n"},
                                 {"Counted at the last stocktaking.", "Counted at the last stocktaking, by hand."}}) {
    const std::size_t at = source.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    source.replace(at, from.size(), to);
  }
  dir_.write("run/repo/SHOP.hlp", source);
  tavrelh_in_repo({"build", "SHOP"});
  const std::vector<std::string> after = tavrelh_in_repo({"list", "--table", "SHOP/helptext.dbf"});
  git({"commit", "-q", "-a", "-m", "second"});
  ASSERT_EQ(before.size(), 8u);
  ASSERT_EQ(after.size(), 8u);

  const std::vector<std::string> diff = lines_of(git({"diff", "HEAD~1", "HEAD", "--", "SHOP/helptext.dbf"}));
  std::vector<std::string> changed;
  for (const std::string& line : diff) {
    if ((line.starts_with("-") && !line.starts_with("---")) || (line.starts_with("+") && !line.starts_with("+++"))) {
      changed.push_back(line);
    }
  }
  EXPECT_EQ(changed, (std::vector<std::string>{"-" + before[1], "+" + after[1], "-" + before[7], "+" + after[7]}))
      << testing::PrintToString(diff);
  EXPECT_NE(before[1], after[1]);
  // Without the textconv git has nothing to show of the table.
  const std::string binary = git({"diff", "--no-textconv", "HEAD~1", "HEAD", "--", "SHOP/helptext.dbf"});
  EXPECT_NE(binary.find("Binary files"), std::string::npos) << binary;
}

}  // namespace
