// tool_check_test.cpp - `tavrelh check`: the findings that each help source
// and each help library must give, line by line, and none for clean ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/case_names.h"
#include "tool_fixture.h"

namespace {

using namespace tool_tests;

// ==== Help sources ====

struct SourceCase {
  const char* name;
  std::string source;
  std::vector<std::string> findings;  // the lines of standard output
  std::string code_page = "437";
};

const SourceCase kSourceCases[] = {
    {"Clean", kExample, {}},
    {"KeyOfTwoNumbers",
     "1,2 Customer\r\n5,10,4,30\r\nText.\r\n\x01\r\n",
     {"S.hlp:1: key '1,2' is not three numbers: the help table holds '1' in Viewset, '2' in Window, '5' in Field, "
      "and the window's top row in Field"}},
    {"BlankLineBetweenRecords",
     "1,2,3\r\n5,10,4,30\r\nText.\r\n\x01\r\n\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n",
     {"S.hlp:5: key '' is not three numbers: the help table holds '' in Viewset, '1' in Window, '2' in Field, and "
      "the window's top row in Window",
      "S.hlp:6: window line '1,2,4 Customer name' looks like a key line: a blank line before the key line above "
      "shifts the record"}},
    {"CommentAfterTheFirstRecord",
     "* a comment\r\n1,2,3\r\n5,10,4,30\r\nText.\r\n\x01\r\n*1,2,4\r\n5,10,4,30\r\nx\r\n\x01\r\n",
     {"S.hlp:6: a line that begins with '*' after the first record is no comment: it is read as a key line",
      "S.hlp:6: key '*1,2,4' is not three numbers: the help table holds '*1' in Viewset, '2' in Window, '4' in "
      "Field"}},
    {"UnfinishedLastRecord",
     "1,2,3\r\n5,10,4,30\r\nText.\r\n",
     {"S.hlp:1: the source ends inside this record: it has no terminator line (Ctrl-A)"}},
    {"WindowOffTheScreenTextTooWideAndTooLong",
     "1,2,3\r\n20,70,9,20\r\nText.\r\n\x01\r\n1,2,4\r\n5,10,3,10\r\n123456789\r\nline two\r\n\x01\r\n",
     {"S.hlp:2: window 20,70-28,89 does not fit the 80 x 25 screen (rows 0 to 24, columns 0 to 79)",
      "S.hlp:6: text has 2 lines, the window's inside 1 row",
      "S.hlp:7: text line 1 is 9 characters wide, the window's inside 8 columns"}},
    {"NegativeCorner",
     "1,2,3\r\n-1,10,4,30\r\nA\r\n\x01\r\n",
     {"S.hlp:2: window top row -1 is not 0 to 99: LeftUpRow holds '-1'",
      "S.hlp:2: window -1,10-2,39 does not fit the 80 x 25 screen (rows 0 to 24, columns 0 to 79)"}},
    {"SameKeyTwice",
     "1,2,3\r\n5,10,4,30\r\nA\r\n\x01\r\n1,2,3\r\n5,10,4,30\r\nB\r\n\x01\r\n",
     {"S.hlp:5: key 1,2,3 again: the application finds only the first record with it"}},
    {"Utf8InA437Source",
     "1,2,3\r\n5,10,4,30\r\nCaf\xc3\xa9\r\n\x01\r\n",
     {"S.hlp:2: the text looks like UTF-8, which code page 437 shows as other characters (--codepage utf-8?)"}},
    {"Utf8AsUtf8", "1,2,3\r\n5,10,4,30\r\nCaf\xc3\xa9\r\n\x01\r\n", {}, "utf-8"},
    {"ByteThat1252Lacks",
     "1,2,3\r\n5,10,4,30\r\nCaf\x81\r\n\x01\r\n",
     {"S.hlp:2: 1 byte(s) that code page 1252 cannot show, the first 0x81 at byte 3 of the text"},
     "1252"},
    {"ControlByte",
     "1,2,3\r\n5,10,4,30\r\nA\tB\r\n\x01\r\n",
     {"S.hlp:2: control byte 0x09 at byte 1 of the text: no character on the screen"}},
    {"LineThatStageOneRefuses",
     "1,2,3\r\n5,10,4,30\r\n" + std::string(1000, 'x') + "\r\n\x01\r\n",
     {"S.hlp:3: text line longer than 999 characters: stage one refuses the source"}},
};

// ToolTest gives the run directory and the means to run the tool, and WithParamInterface gives
// GetParam(), so each row runs as a test of its own.
class SourceChecks : public ToolTest, public testing::WithParamInterface<SourceCase> {};

TEST_P(SourceChecks, FindingsByLine) {
  const SourceCase& c = GetParam();
  write("S.hlp", c.source);
  const RunResult r = tavrelh({"check", "--codepage", c.code_page, "S.hlp"});
  EXPECT_EQ(lines_of(r.out), c.findings) << r.out;
  EXPECT_EQ(r.status, c.findings.empty() ? 0 : 1) << r.err;
  EXPECT_EQ(r.err, "");
}

// GoogleTest accepts only unique names of letters, digits and underscores for parameterised tests,
// so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Tool, SourceChecks, testing::ValuesIn(kSourceCases), testing_support::CaseName());

// ==== Help libraries ====

const std::string& kStore = kExampleStore;
const std::vector<std::string>& kR1 = kRecord1;
const std::vector<std::string>& kR2 = kRecord2;

// The record with its cells filled with NUL bytes instead of blanks, as some
// writers fill them.
std::string nul_padded(std::string record) {
  // The first byte is left alone because it is the deletion mark, not a cell: a blank there means
  // a live record and '*' a deleted one. The record must hold at least that byte, or begin() + 1
  // would pass the end.
  std::replace(record.begin() + 1, record.end(), ' ', '\0');
  return record;
}

// Unlike SourceCase, this holds whole output lines, because here the message carries the key and
// the byte positions that the case is about.
struct LibraryCase {
  const char* name;
  std::vector<std::string> records;  // 33 bytes each
  std::string store;
  std::vector<std::string> findings;
  TableForm form = {};
  bool index_left = false;  // L.hl2 lies in the run directory
};

const LibraryCase kLibraryCases[] = {
    {"Clean", {record_of(kR1), record_of(kR2)}, kStore, {}},
    {"CleanAsOtherToolsWriteIt",
     {record_of(kR1), record_of(kR2)},
     kStore,
     {},
     TableForm{true, 26, false, -1}},
    {"CleanWithCellsFilledWithNul", {nul_padded(record_of(kR1)), nul_padded(record_of(kR2))}, kStore, {}},
    {"KeyNotANumber",
     {record_of(with(kR1, 0, "HE")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf: record 1 (key HE,2,3): Viewset 'HE' is not an unsigned number"}},
    {"EmptyKey",
     {record_of(with(kR1, 0, "")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf: record 1 (key ,2,3): empty key: a blank line before a key line gives an empty key, and the "
      "key line is then read as the window line"}},
    {"CornerNotANumberAndNegative",
     {record_of(with(with(kR1, 3, "-1"), 6, "x")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf: record 1 (key 1,2,3): LeftUpRow -1 lies outside 0..99",
      "L/helptext.dbf: record 1 (key 1,2,3): RightDnCol 'x' is not a number"}},
    {"WindowOffTheScreen",
     {record_of(kR1), record_of(with(kR2, 5, "30"))},
     kStore,
     {"L/helptext.dbf: record 2 (key 1,2,4): window 12,20-30,59 does not fit the 80 x 25 screen (rows 0 to 24, "
      "columns 0 to 79)"}},
    {"TextWiderAndLongerThanTheWindow",
     {record_of(with(with(kR1, 5, "6"), 6, "20")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf: record 1 (key 1,2,3): text has 2 lines, the window's inside 0 rows",
      "L/helptext.dbf: record 1 (key 1,2,3): text line 1 is 17 characters wide, the window's inside 9 columns"}},
    {"OneLineInAWindowWithNoInside",
     {record_of(kR1), record_of(with(kR2, 5, "13"))},
     kStore,
     {"L/helptext.dbf: record 2 (key 1,2,4): text has 1 line, the window's inside 0 rows"}},
    {"SameKeyTwice",
     {record_of(kR1), record_of(with(kR2, 2, "3"))},
     kStore,
     {"L/helptext.dbf: record 2 (key 1,2,3): the same key as an earlier record: the application finds only the "
      "first"}},
    {"Overlap",
     {record_of(kR1), record_of(with(kR2, 7, "25"))},
     kStore,
     {"L/helptext.dbf: record 2 (key 1,2,4): its text, bytes 25 to 34, overlaps the text of record 1, which ends "
      "at byte 30",
      "L/helptext.txt: bytes 35 to 40 after the last text belong to no record"}},
    {"GapAndOutside",
     {record_of(kR1), record_of(with(kR2, 7, "35"))},
     kStore,
     {"L/helptext.dbf: record 2 (key 1,2,4): its text, bytes 35 to 44, lies outside the text store (41 bytes)",
      "L/helptext.dbf: record 2 (key 1,2,4): bytes 31 to 34 of the text store before its text belong to no record",
      "L/helptext.dbf: record 2 (key 1,2,4): MaxLineLen 10 disagrees with its text, whose longest line has 6 bytes"}},
    {"StoreLongerThanTheTexts",
     {record_of(kR1), record_of(kR2)},
     kStore + "left over",
     {"L/helptext.txt: bytes 41 to 49 after the last text belong to no record"}},
    {"CountDisagreesWithTheFileSize",
     {record_of(kR1), record_of(kR2)},
     kStore,
     {"L/helptext.dbf: the header counts 3 records of 33 bytes (453 bytes with the header), the file has 421 bytes "
      "(2 whole records)"},
     TableForm{false, 126, true, 3}},
    {"DeletedRecord",
     {record_of(kR1, '*'), record_of(kR2)},
     kStore,
     {"L/helptext.dbf: record 1 (key 1,2,3): the record is marked deleted"}},
    {"IndexFileLeftBeside",
     {record_of(kR1), record_of(kR2)},
     kStore,
     {"L.hl2: an index file lies beside the library: stage two did not finish; run tavrelh1 L again"},
     {},
     true},
    {"Utf8InA437Library",
     {record_of(kR1), record_of(with(kR2, 9, "11"))},
     "Type the customer\r\nnumber here.Full n\xc3\xa9me.",
     {"L/helptext.dbf: record 2 (key 1,2,4): MaxLineLen 11 disagrees with its text, whose longest line has 10 "
      "bytes",
      "L/helptext.dbf: record 2 (key 1,2,4): the text looks like UTF-8, which code page 437 shows as other "
      "characters (--codepage utf-8?)",
      "L/helptext.txt: bytes 41 to 41 after the last text belong to no record"}},
};

class LibraryChecks : public ToolTest, public testing::WithParamInterface<LibraryCase> {};

TEST_P(LibraryChecks, Findings) {
  const LibraryCase& c = GetParam();
  dir_.make_dir("run/L");
  write("L/helptext.dbf", help_table_bytes(c.records, c.form));
  write("L/helptext.txt", c.store);
  if (c.index_left) write("L.hl2", "1,2,3,5,10,8,39,0,31,17\r\n");
  const RunResult r = tavrelh({"check", "L"});
  EXPECT_EQ(lines_of(r.out), c.findings) << r.out;
  EXPECT_EQ(r.status, c.findings.empty() ? 0 : 1) << r.err;
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Tool, LibraryChecks, testing::ValuesIn(kLibraryCases), testing_support::CaseName());

// A library built by the stages from the blank-line source carries the
// misread into the table: the key is empty and the values shifted.
TEST_F(ToolTest, BlankLineMisreadInABuiltLibrary) {
  build("SHOP", "1,2,3\r\n5,10,4,30\r\nText.\r\n\x01\r\n\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n");
  const RunResult r = tavrelh({"check", "SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("SHOP/helptext.dbf: record 2 (key ,1,2): empty key"), std::string::npos) << r.out;
}

TEST_F(ToolTest, CheckOfWhatCannotBeRead) {
  RunResult r = tavrelh({"check", "NONE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: NONE/helptext.dbf: no such directory\n");
  r = tavrelh({"check", "none.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: none.hlp: no such file\n");
  dir_.make_dir("run/L");
  write("L/helptext.dbf", "not a table at all, but long enough to hold a header");
  r = tavrelh({"check", "L"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: L/helptext.dbf: not a dBASE III table: its first byte is not 0x03 or 0x83\n");
}

}  // namespace
