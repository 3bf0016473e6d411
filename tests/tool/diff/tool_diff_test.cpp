// tool_diff_test.cpp - `tavrelh diff OLD NEW`: records matched by key across
// libraries and help sources, the unified diff of their texts, and the exit
// statuses of diff(1).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"
#include "tool/diff/text_diff.h"

namespace {

using namespace tool_tests;

struct HunkCase {
  const char* name;
  std::vector<std::string> old_lines;
  std::vector<std::string> new_lines;
  const char* hunks;  // as diff -u writes them after its two file lines
};

class Hunks : public testing::TestWithParam<HunkCase> {};

TEST_P(Hunks, AsDiffUWritesThem) {
  EXPECT_EQ(tool::unified_hunks(GetParam().old_lines, GetParam().new_lines), GetParam().hunks);
}

const std::vector<std::string> kThirteen = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Hunks,
    testing::Values(HunkCase{"Equal", {"a", "b"}, {"a", "b"}, ""},
                    HunkCase{"OneLineChanged", {"a", "b", "c"}, {"a", "B", "c"}, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
                    HunkCase{"FromNothing", {}, {"x", "y"}, "@@ -0,0 +1,2 @@\n+x\n+y\n"},
                    HunkCase{"ToNothing", {"x"}, {}, "@@ -1 +0,0 @@\n-x\n"},
                    HunkCase{"AddedAtTheEnd", {"a", "b"}, {"a", "b", "c"}, "@@ -1,2 +1,3 @@\n a\n b\n+c\n"},
                    // Changes more than six lines apart make two hunks.
                    HunkCase{"TwoHunks",
                             kThirteen,
                             {"a", "B", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L", "m", "n"},
                             "@@ -1,5 +1,5 @@\n a\n-b\n+B\n c\n d\n e\n@@ -9,5 +9,6 @@\n i\n j\n k\n-l\n+L\n m\n+n\n"}),
    [](const testing::TestParamInfo<HunkCase>& info) { return std::string(info.param.name); });

class Diff : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    build("OLD", kExample);
  }
};

TEST_F(Diff, EqualLibraryAndSourcePrintNothing) {
  const RunResult lib = tavrelh({"diff", "OLD", "OLD"});
  EXPECT_EQ(lib.status, 0) << lib.err;
  EXPECT_EQ(lib.out, "");
  // The library against the source it was built from.
  const RunResult source = tavrelh({"diff", "OLD", "OLD.hlp"});
  EXPECT_EQ(source.status, 0) << source.err;
  EXPECT_EQ(source.out, "");
}

// Against kExample: 1,2,3 with one text line changed and the window a row
// longer; 1,2,4 gone; 2,1,1 new.
const char* const kChangedExample =
    "1,2,3\tCustomer number\r\n5,10,5,30\r\nType the customer\r\nnumber here, please.\r\n\x01\r\n"
    "2,1,1 Order date\r\n10,5,3,36\r\nDD/MM/YY\r\n\x01\r\n";

TEST_F(Diff, ChangedAddedAndRemovedRecordsByKey) {
  write("NEW.hlp", kChangedExample);
  const RunResult r = tavrelh({"diff", "OLD", "NEW.hlp"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "changed 1,2,3: window 5,10-8,39 -> 5,10-9,39, text\n"
            "--- OLD/helptext.dbf 1,2,3\n+++ NEW.hlp 1,2,3\n"
            "@@ -1,2 +1,2 @@\n Type the customer\n-number here.\n+number here, please.\n"
            "removed 1,2,4 (record 2, window 12,20-14,59)\n"
            "added 2,1,1 (line 6, window 10,5-12,40, 1 text line)\n");

  const nlohmann::json j = nlohmann::json::parse(tavrelh({"diff", "--json", "OLD", "NEW.hlp"}).out);
  ASSERT_EQ(j["changes"].size(), 3u);
  EXPECT_EQ(j["changes"][0]["change"], "changed");
  EXPECT_EQ(j["changes"][0]["window_changed"], true);
  EXPECT_EQ(j["changes"][0]["old"]["text"], "Type the customer\nnumber here.");
  EXPECT_EQ(j["changes"][0]["new"]["text"], "Type the customer\nnumber here, please.");
  EXPECT_EQ(j["changes"][1]["change"], "removed");
  EXPECT_TRUE(j["changes"][1]["new"].is_null());
  EXPECT_EQ(j["changes"][2]["change"], "added");
  EXPECT_EQ(j["changes"][2]["key"], "2,1,1");
  // Equal, --json gives an object with no changes.
  const nlohmann::json equal = nlohmann::json::parse(tavrelh({"diff", "--json", "OLD", "OLD.hlp"}).out);
  EXPECT_TRUE(equal["changes"].empty());
}

// A table whose ten columns carry decimals holds the same keys and windows.
TEST_F(Diff, NumbersWithDecimalsAreTheSameNumbers) {
  const std::string table = decimal_help_table_bytes({kRecord1, kRecord2});
  dir_.make_dir("run/DEC");
  write("DEC/helptext.dbf", table);
  write("DEC/helptext.txt", kExampleStore);
  const RunResult r = tavrelh({"diff", "OLD", "DEC"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Diff, RecordsWithOneKeyAreMatchedInOrder) {
  // The second record with key 1,2,3 is new: only it is added.
  std::string source = kExample + "1,2,3 Again\r\n1,1,3,10\r\nSecond\r\n\x01\r\n";
  write("TWICE.hlp", source);
  const RunResult r = tavrelh({"diff", "OLD.hlp", "TWICE.hlp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "added 1,2,3 (line 11, window 1,1-3,10, 1 text line)\n");
}

TEST_F(Diff, TroubleIsStatusTwo) {
  const RunResult missing = tavrelh({"diff", "OLD", "NOWHERE"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("NOWHERE/helptext.dbf"), std::string::npos) << missing.err;
  const RunResult no_source = tavrelh({"diff", "GONE.hlp", "OLD"});
  EXPECT_EQ(no_source.status, 2);
  EXPECT_NE(no_source.err.find("GONE.hlp"), std::string::npos) << no_source.err;
  EXPECT_EQ(tavrelh({"diff", "OLD"}).status, 2);
}

// --stat: a line for each kind of change and a total, the text lines
// counted as git diff --stat counts them; --quiet: nothing, the status alone.
TEST_F(Diff, StatAndQuietAsGitDiffGivesThem) {
  write("NEW.hlp", kChangedExample);
  write("WINDOW.hlp", std::string(kExample).replace(kExample.find("12,20,3,40"), 10, "12,20,4,40"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"--stat", "OLD", "NEW.hlp"},
       1,
       "1 record added (1 text line)\n"
       "1 record removed (1 text line)\n"
       "1 record changed: 1 window, 1 text (1 line added, 1 line removed)\n"
       "3 records differ: 2 text lines added, 2 text lines removed\n"},
      {{"--stat", "OLD", "WINDOW.hlp"}, 1, "1 record changed: 1 window\n1 record differs\n"},
      {{"--stat", "OLD", "OLD.hlp"}, 0, ""},
      {{"--quiet", "OLD", "NEW.hlp"}, 1, ""},
      {{"--quiet", "--stat", "OLD", "NEW.hlp"}, 1, ""},
      {{"--quiet", "OLD", "OLD.hlp"}, 0, ""},
      {{"--quiet", "OLD", "NOWHERE"}, 2, ""},
      {{"--stat", "--json", "OLD", "NEW.hlp"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"diff"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = tavrelh(args);
    const std::string name = testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << name << r.err;
    EXPECT_EQ(r.out, c.out) << name;
  }
}

}  // namespace
