// tool_check_test.cpp - `tavrelh check`: the findings that each help source
// and each help library must give, line by line, and none for clean ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/case_names.h"
#include "support/tool_fixture.h"
#include "tool/check/findings.h"

namespace {

using namespace tool_tests;

// ==== Help sources ====

// A finding as the case table gives it: its line and code.
struct Placed {
  long line;
  std::string code;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p) { return out << p.line << " " << p.code; }

// The line and code of each gcc line of `out` ("FILE:LINE:COL: SEVERITY:
// MESSAGE [CODE]").
std::vector<Placed> placed(const std::string& out) {
  std::vector<Placed> found;
  for (const std::string& line : lines_of(out)) {
    const std::size_t first = line.find(':');
    const std::size_t open = line.rfind('[');
    if (first == std::string::npos || open == std::string::npos) {
      ADD_FAILURE() << "not a finding: " << line;
      continue;
    }
    found.push_back({std::stol(line.substr(first + 1)), line.substr(open + 1, line.size() - open - 2)});
  }
  return found;
}

struct SourceCase {
  const char* name;
  std::string source;
  std::vector<Placed> findings;
  std::string code_page = "437";
};

const std::string kRecordA = "1,2,3\r\n5,10,4,30\r\nText.\r\n\x01\r\n";
const std::string kRecordB = "1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n";

// Ten clean records of keys 1,1,1 to 1,1,10, starting on lines 1, 5, 9, ...
std::string ten_records() {
  std::string out;
  for (int i = 1; i <= 10; ++i)
    out += "1,1," + std::to_string(i) + "\r\n5,10,4,30\r\nText " + std::to_string(i) + ".\r\n\x01\r\n";
  return out;
}

// ten_records() with line `number` (1-based) replaced.
std::string ten_with_line(long number, const std::string& line) {
  const std::vector<std::string> lines = lines_of(ten_records());
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (static_cast<long>(i) + 1 == number ? line + "\r" : lines[i]) + "\n";
  return out;
}

const SourceCase kSourceCases[] = {
    {"Clean", kExample, {}},
    {"CleanTenRecords", ten_records(), {}},
    // The mistakes of a new user: a forgotten window line, a terminator
    // typed as ^A, a window line that the 11-character cut changes, a
    // comment line after the first record, a blank line between records.
    {"ForgottenWindowLine", kRecordA + "1,2,4\r\nText.\r\n\x01\r\n", {{6, "window-line-not-numbers"}}},
    {"TerminatorTypedAsCaretA", ten_with_line(8, "^A"), {{8, "spelled-terminator"}}},
    {"TerminatorTypedAsCtrlA", ten_with_line(8, "<Ctrl-A>"), {{8, "spelled-terminator"}}},
    {"TerminatorTypedAsHex", ten_with_line(8, " \\x01"), {{8, "spelled-terminator"}}},
    {"TerminatorTypedAsAWord", ten_with_line(8, "Ctrl-A"), {{8, "spelled-terminator"}}},
    {"TextThatNamesCtrlA", ten_with_line(7, "Ctrl-A ends a record."), {}},
    {"SwallowedLastRecord", ten_with_line(40, "^A"), {{40, "spelled-terminator"}}},
    {"WindowLineCut", ten_with_line(6, "6, 12, 5, 36"), {{6, "window-line-cut"}}},
    {"CommentAfterTheFirstRecord", kRecordA + "* customer fields\r\n" + kRecordB, {{5, "comment-in-records"}}},
    {"StarKeyAfterTheFirstRecord", kRecordA + "*1,2,4\r\n5,10,4,30\r\nx\r\n\x01\r\n", {{5, "comment-in-records"}}},
    {"BlankLineBetweenRecords", kRecordA + "\r\n" + kRecordB, {{5, "blank-line"}}},
    {"BlankLineAtTheEnd", kRecordA + "\r\n", {{5, "blank-line"}}},
    {"KeyOfTwoNumbers", "1,2 Customer\r\n5,10,4,30\r\nText.\r\n\x01\r\n", {{1, "key-not-numbers"}}},
    {"KeyOfAWord", "HELP\r\n5,10,4,30\r\nText.\r\n\x01\r\n", {{1, "key-not-numbers"}}},
    {"SameKeyTwice", kRecordA + kRecordA, {{5, "duplicate-key"}}},
    {"WindowLineOfThreeNumbers", "1,2,3\r\n5,10,4\r\nText.\r\n\x01\r\n", {{2, "window-line-not-numbers"}}},
    {"WindowLineWithLeadingZeros", "1,2,3\r\n05,10,04,030\r\nText.\r\n\x01\r\n", {{2, "window-line-not-numbers"}}},
    {"WindowLineWithAThreeDigitNumber", "1,2,3\r\n5,10,4,300\r\nText.\r\n\x01\r\n", {{2, "window-line-not-numbers"}}},
    {"WindowLineThatIsAKeyLine",
     "1,2,3\r\n1,2,4 Name\r\n5,10,4,30\r\nText.\r\n\x01\r\n",
     {{2, "window-line-not-numbers"}}},
    {"WindowOffTheScreenTextTooWideAndTooLong",
     "1,2,3\r\n20,70,9,20\r\nText.\r\n\x01\r\n1,2,4\r\n5,10,3,10\r\n123456789\r\nline two\r\n\x01\r\n",
     {{2, "window-off-screen"}, {7, "text-too-wide"}, {8, "text-too-tall"}}},
    {"WindowOfNoSize", "1,2,3\r\n5,10,0,30\r\n\x01\r\n", {{2, "window-no-size"}}},
    {"NegativeCorner", "1,2,3\r\n-1,10,4,30\r\nA\r\n\x01\r\n", {{2, "corner-out-of-range"}, {2, "window-off-screen"}}},
    {"UnfinishedLastRecord", "1,2,3\r\n5,10,4,30\r\nText.\r\n", {{1, "unfinished-record"}}},
    {"Utf8InA437Source", "1,2,3\r\n5,10,4,30\r\nCaf\xc3\xa9\r\n\x01\r\n", {{3, "utf8-text"}}},
    {"Utf8AsUtf8", "1,2,3\r\n5,10,4,30\r\nCaf\xc3\xa9\r\n\x01\r\n", {}, "utf-8"},
    {"ByteThat1252Lacks", "1,2,3\r\n5,10,4,30\r\nCaf\x81\r\n\x01\r\n", {{3, "unshowable-byte"}}, "1252"},
    {"ControlByte", "1,2,3\r\n5,10,4,30\r\nA\r\nB\tC\r\n\x01\r\n", {{4, "control-byte"}}},
    {"TextNearItsLimit",
     "1,2,3\r\n5,10,4,30\r\n" +
         [] {
           std::string text;
           for (int i = 0; i < 40; ++i) text += std::string(800, 'x') + "\r\n";
           return text;
         }() +
         "\x01\r\n",
     {{1, "text-near-limit"}, {3, "text-too-wide"}, {5, "text-too-tall"}}},
    {"LineThatStageOneRefuses", "1,2,3\r\n5,10,4,30\r\n" + std::string(1000, 'x') + "\r\n\x01\r\n", {{3, "refused"}}},
    // The refused record's own mistakes are named too.
    {"RefusedRecordWithAKeyThatIsNoNumber",
     kRecordA + "HELP\r\n5,10,4,30\r\n" + std::string(1000, 'x') + "\r\n\x01\r\n",
     {{5, "key-not-numbers"}, {7, "refused"}}},
};

class SourceChecks : public ToolTest, public testing::WithParamInterface<SourceCase> {};

TEST_P(SourceChecks, FindingsByLine) {
  const SourceCase& c = GetParam();
  write("S.hlp", c.source);
  const RunResult r = tavrelh({"check", "--codepage", c.code_page, "S.hlp"});
  EXPECT_EQ(placed(r.out), c.findings) << r.out;
  const bool fails = std::any_of(c.findings.begin(), c.findings.end(), [](const Placed& p) {
    const tool::FindingCode* code = tool::find_code(p.code);
    return code == nullptr || code->severity != tool::Severity::kNote;
  });
  EXPECT_EQ(r.status, fails ? 1 : 0) << r.err;
  if (c.findings.empty()) {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, SourceChecks, testing::ValuesIn(kSourceCases), testing_support::CaseName());

// What the messages of the structural mistakes say: the cause, once, with
// what the cut or the misread makes of the record.
TEST_F(ToolTest, MessagesSayTheCauseAndTheFix) {
  write("S.hlp", ten_with_line(6, "6, 12, 5, 36") + "1,1,11\r\nForgotten window line.\r\n\x01\r\n");
  RunResult r = tavrelh({"check", "S.hlp"});
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "S.hlp:6:12: error: window line '6, 12, 5, 36' counts only in its first 11 characters, '6, 12, 5, 3', "
                "which give 6,12,5,3 (top,left,rows,cols), not 6,12,5,36; write it without blanks, 6,12,5,36 "
                "[window-line-cut]",
                "S.hlp:42:1: error: window line 'Forgotten window line.' is text, not the four numbers "
                "top,left,rows,cols: the window line is missing, so the record keeps the window of the record before "
                "(5,10,4,30) and loses this line of its text; insert the window line after the key line "
                "[window-line-not-numbers]"}));
  EXPECT_EQ(r.err, "2 errors in S.hlp\n");
  write("S.hlp", ten_with_line(8, "^A"));
  r = tavrelh({"check", "S.hlp"});
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{"S.hlp:8:1: error: line '^A' spells a terminator with the characters '^A', "
                                      "but a terminator line begins with the byte 1 (Ctrl-A): the record runs on to "
                                      "the terminator on line 12 and takes in the 3 lines after this one "
                                      "[spelled-terminator]"}));
}

// A key of three numbers that are too long is not called "not three
// numbers", and a window line of three numbers is not called a key line.
TEST_F(ToolTest, KeyAndWindowLineMessagesNameWhatIsWrong) {
  const std::pair<std::string, std::string> cases[] = {
      {"100,1,1 A\r\n5,10,4,30\r\nText\r\n\x01\r\n",
       "S.hlp:1:1: error: key '100,1,1': Viewset 100 has 3 digits, more than the 2 of its column: the help table "
       "holds '10' in Viewset, '1' in Window, '1' in Field [key-not-numbers]"},
      {"01,001,0001\r\n5,10,4,30\r\nText\r\n\x01\r\n",
       "S.hlp:1:1: error: key '01,001,0001': Field 0001 has 4 digits, more than the 3 of its column: the help table "
       "holds '01' in Viewset, '001' in Window, '000' in Field [key-not-numbers]"},
      {"1,1,1 A\r\n5,10,4\r\nText\r\n\x01\r\n",
       "S.hlp:2:1: error: window line '5,10,4' gives 3 of the four numbers top,left,rows,cols: the others are kept "
       "from the record before, which makes the window 5,10,4,0, a window of no size [window-line-not-numbers]"},
      {"1,1,1 A\r\n1,1,2\r\n5,10,4,30\r\nText\r\n\x01\r\n",
       "S.hlp:2:1: error: window line '1,1,2' looks like a key line, not the four numbers top,left,rows,cols: a "
       "window line is missing above it, or a key line is doubled [window-line-not-numbers]"},
  };
  for (const auto& [source, expected] : cases) {
    write("S.hlp", source);
    EXPECT_EQ(lines_of(tavrelh({"check", "S.hlp"}).out), std::vector<std::string>{expected});
  }
}

// A text's control bytes: the first is named where it stands, with how many
// more the text holds.
TEST_F(ToolTest, ControlBytesAreCounted) {
  write("S.hlp", "1,1,1 x\r\n5,10,4,30\r\nA\033B\x07\r\nC\tD\r\n\x01\r\n");
  EXPECT_EQ(lines_of(tavrelh({"check", "S.hlp"}).out),
            (std::vector<std::string>{"S.hlp:3:2: warning: control byte 0x1B at byte 1 of the text: no character on "
                                      "the screen (and 2 more in the text) [control-byte]"}));
}

// A text too big for its window: the finding says what the window line
// should hold (the frame takes two rows and two columns).
TEST_F(ToolTest, TextTooBigSaysTheWindowItNeeds) {
  write("S.hlp", "1,2,3\r\n5,10,3,10\r\n123456789\r\nline two\r\n12345678901\r\n\x01\r\n");
  const RunResult r = tavrelh({"check", "S.hlp"});
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "S.hlp:3:9: warning: text line 1 is 9 characters wide, the window's inside 8 columns: give the window "
                "13 columns (the fourth number of its window line) [text-too-wide]",
                "S.hlp:4:1: warning: text has 3 lines, the window's inside 1 row: give the window 5 rows (the third "
                "number of its window line) [text-too-tall]"}));
}

// Findings come sorted by line, whatever order the checks found them in.
TEST_F(ToolTest, FindingsAreSortedByLine) {
  // The window's findings (line 6) come from the record of key line 5; the
  // key's (line 5) and the text's (lines 7 and 8) too.
  write("S.hlp", "1,2\r\n20,70,9,20\r\n123456789012345678901234567\r\n\x01\r\n");
  const RunResult r = tavrelh({"check", "S.hlp"});
  const std::vector<Placed> found = placed(r.out);
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const Placed& a, const Placed& b) {
    return a.line < b.line;
  })) << r.out;
  EXPECT_EQ(found.size(), 3u) << r.out;
}

// A note that would repeat on every record is given once, with a count.
TEST_F(ToolTest, RepeatedNotesAreFolded) {
  std::string source;
  for (int i = 1; i <= 30; ++i) source += "1,1," + std::to_string(i) + "\r\n5,10,4,30\r\nCaf\xc3\xa9\r\n\x01\r\n";
  write("S.hlp", source);
  const RunResult r = tavrelh({"check", "S.hlp"});
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "S.hlp:3:4: note: the text looks like UTF-8, which code page 437 shows as other "
                "characters (--source-encoding utf-8?) (and 29 more like it in this file) [utf8-text]"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "1 note in S.hlp\n");
}

// The bundled example is clean; the mistakes example shows each mistake on
// its line (its lines after 20 hold the mistakes only check finds).
TEST_F(ToolTest, TheBundledExamples) {
  write("SHOP.hlp", testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp"));
  write("MISTAKES.hlp", testing_support::read_file(std::string(SOURCE_DIR) + "/examples/MISTAKES.hlp"));
  RunResult r = tavrelh({"check", "SHOP.hlp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  r = tavrelh({"check", "MISTAKES.hlp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(placed(r.out), (std::vector<Placed>{{3, "key-not-numbers"},
                                                {8, "key-not-numbers"},
                                                {12, "blank-line"},
                                                {18, "corner-out-of-range"},
                                                {18, "window-off-screen"},
                                                {19, "text-too-wide"},
                                                {26, "text-too-tall"},
                                                {30, "text-too-wide"},
                                                {33, "window-line-cut"},
                                                {37, "window-line-not-numbers"},
                                                {39, "comment-in-records"},
                                                {47, "spelled-terminator"},
                                                {52, "duplicate-key"}}))
      << r.out;
}

TEST_F(ToolTest, IgnoreDropsACodeAndSeveralTargetsAndStdin) {
  write("A.hlp", kRecordA + kRecordA);
  write("B.hlp", "1,2\r\n5,10,4,30\r\nText.\r\n\x01\r\n");
  RunResult r = tavrelh({"check", "A.hlp", "B.hlp"});
  EXPECT_EQ(placed(r.out), (std::vector<Placed>{{5, "duplicate-key"}, {1, "key-not-numbers"}})) << r.out;
  EXPECT_EQ(r.err, "2 errors in 2 help sources\n");
  EXPECT_EQ(r.status, 1);
  r = tavrelh({"check", "--ignore", "duplicate-key", "--ignore", "key-not-numbers", "A.hlp", "B.hlp"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  r = tavrelh({"check", "--ignore", "no-such-code", "A.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no-such-code"), std::string::npos) << r.err;
  r = tavrelh({"check", "--ignore", "duplicate-kye", "A.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tavrelh: check: --ignore duplicate-kye: no such code: did you mean 'duplicate-key'? (tavrelh check "
            "--list-codes lists them)\n");

  testing_support::RunOptions options = in_run_directory();
  options.input = kRecordA + kRecordA;
  r = testing_support::run(TAVRELH_PATH, "tavrelh", {"check", "-", "-"}, options);
  EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                 "<stdin>:5:1: error: key 1,2,3 again (first on line 1): the application finds only "
                                 "the first record with it [duplicate-key]",
                                 "<stdin>:5:1: error: key 1,2,3 again (first on line 1): the application finds only "
                                 "the first record with it [duplicate-key]"}));
  EXPECT_EQ(r.status, 1);
}

// Several targets: each one's findings as they are, then one summary line
// for them all, which counts the sources and libraries read; one target
// keeps its own line.
TEST_F(ToolTest, SeveralTargetsGiveOneSummaryLine) {
  write("A.hlp", kRecordA + kRecordA);                                             // 1 error
  write("B.hlp", "1,2\r\n5,10,4,30\r\nText.\r\n\x01\r\n");                         // 1 error
  write("C.hlp", kRecordB);                                                        // clean
  build("LIB", "1,2,3\r\n5,10,4,10\r\nA text wider than the window\r\n\x01\r\n");  // 1 warning
  struct Case {
    std::vector<std::string> targets;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"A.hlp"}, 1, "1 error in A.hlp\n"},
      {{"A.hlp", "B.hlp"}, 1, "2 errors in 2 help sources\n"},
      {{"A.hlp", "C.hlp"}, 1, "1 error in 1 of 2 help sources\n"},
      {{"A.hlp", "LIB"}, 1, "1 error, 1 warning in 1 help source and 1 library\n"},
      {{"C.hlp", "LIB", "LIB"}, 1, "2 warnings in 2 of 3 help sources and libraries\n"},
      {{"C.hlp", "C.hlp"}, 0, ""},
      {{"A.hlp", "NONE.hlp"}, 2, "tavrelh: NONE.hlp: no such file\n1 error in 1 help source\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.targets.begin(), c.targets.end());
    const RunResult r = tavrelh(args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.targets);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.targets);
  }
}

// A directory that is no library stands for the help sources under it:
// *.hlp in any case, directory by directory in byte order, hidden entries
// and linked directories left out, a linked file taken. A library's
// directory given is checked as a library, also when a source lies in it.
TEST_F(ToolTest, ADirectoryIsWalkedForItsHelpSources) {
  const std::string twice = kRecordA + kRecordA;  // one finding each
  dir_.make_dir("run/help");
  dir_.make_dir("run/help/sub");
  dir_.make_dir("run/help/.hidden");
  dir_.make_dir("run/elsewhere");
  for (const char* name : {"help/B.hlp", "help/a.HLP", "help/sub/C.hlp", "help/.hidden/D.hlp", "help/.E.hlp",
                           "elsewhere/F.hlp", "elsewhere/G.hlp"}) {
    write(name, twice);
  }
  write("help/notes.txt", twice);
  std::filesystem::create_directory_symlink("../elsewhere", dir_.at("run/help/linked"));
  std::filesystem::create_symlink("../elsewhere/G.hlp", dir_.at("run/help/link.hlp"));
  build("help/LIB", kRecordB);
  write("help/LIB/X.hlp", twice);

  RunResult r = tavrelh({"check", "help"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> files;
  for (const std::string& line : lines_of(r.out)) files.push_back(line.substr(0, line.find(':')));
  // help/LIB.hlp, the library's clean source, was checked too.
  EXPECT_EQ(files,
            (std::vector<std::string>{"help/B.hlp", "help/LIB/X.hlp", "help/a.HLP", "help/link.hlp", "help/sub/C.hlp"}))
      << r.out;
  EXPECT_EQ(r.err, "5 errors in 5 of 6 help sources\n");
  // The name as given: with a slash, or the current directory.
  EXPECT_EQ(lines_of(tavrelh({"check", "help/"}).out).front().substr(0, 11), "help/B.hlp:");
  r = tavrelh({"check", "./help/sub"});
  // One source found is checked as that file alone is.
  const RunResult alone = tavrelh({"check", "./help/sub/C.hlp"});
  EXPECT_EQ(r.out, alone.out);
  EXPECT_EQ(r.err, alone.err);
  EXPECT_EQ(r.status, alone.status);
  // The library: its record, not the source beside it.
  r = tavrelh({"check", "help/LIB"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  // A directory of no sources: said so; an application name is a library
  // that is not there.
  dir_.make_dir("run/empty.d");
  r = tavrelh({"check", "empty.d", "help/sub"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tavrelh: check: empty.d: no help source (*.hlp) in this directory or below it\n"
            "1 error in help/sub/C.hlp\n");
  dir_.make_dir("run/NEW");
  r = tavrelh({"check", "NEW"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: NEW/helptext.dbf: no such file\n");
}

// ==== Help libraries ====

const std::string& kStore = kExampleStore;
const std::vector<std::string>& kR1 = kRecord1;
const std::vector<std::string>& kR2 = kRecord2;

// The record with its cells filled with NUL bytes instead of blanks, as some
// writers fill them.
std::string nul_padded(std::string record) {
  std::replace(record.begin() + 1, record.end(), ' ', '\0');
  return record;
}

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
    {"CleanAsOtherToolsWriteIt", {record_of(kR1), record_of(kR2)}, kStore, {}, TableForm{true, 26, false, -1}},
    {"CleanWithCellsFilledWithNul", {nul_padded(record_of(kR1)), nul_padded(record_of(kR2))}, kStore, {}},
    {"KeyNotANumber",
     {record_of(with(kR1, 0, "HE")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf:1:1: error: key HE,2,3: Viewset 'HE' is not an unsigned number [key-not-numbers]"}},
    {"EmptyKey",
     {record_of(with(kR1, 0, "")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf:1:1: error: key ,2,3: empty key: a blank line before a key line gives an empty key, and the key "
      "line is then read as the window line [empty-key]"}},
    {"BlankWindowOrFieldInTheKey",
     {record_of(with(kR1, 2, "")), record_of(with(kR2, 1, ""))},
     kStore,
     {"L/helptext.dbf:1:1: error: key 1,2,: Field is blank [key-not-numbers]",
      "L/helptext.dbf:2:1: error: key 1,,4: Window is blank [key-not-numbers]"}},
    {"CornerNotANumberAndNegative",
     {record_of(with(with(kR1, 3, "-1"), 6, "x")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf:1:1: error: key 1,2,3: LeftUpRow -1 lies outside 0..99 [corner-out-of-range]",
      "L/helptext.dbf:1:1: error: key 1,2,3: RightDnCol 'x' is not a number [cell-not-number]"}},
    {"WindowOffTheScreen",
     {record_of(kR1), record_of(with(kR2, 5, "30"))},
     kStore,
     {"L/helptext.dbf:2:1: warning: key 1,2,4: window 12,20-30,59 does not fit the 80 x 25 screen (rows 0 to 24, "
      "columns 0 to 79) [window-off-screen]"}},
    {"TextWiderAndLongerThanTheWindow",
     {record_of(with(with(kR1, 5, "6"), 6, "20")), record_of(kR2)},
     kStore,
     {"L/helptext.dbf:1:1: warning: key 1,2,3: text has 2 lines, the window's inside 0 rows [text-too-tall]",
      "L/helptext.dbf:1:1: warning: key 1,2,3: text line 1 is 17 characters wide, the window's inside 9 columns "
      "[text-too-wide]"}},
    {"OneLineInAWindowWithNoInside",
     {record_of(kR1), record_of(with(kR2, 5, "13"))},
     kStore,
     {"L/helptext.dbf:2:1: warning: key 1,2,4: text has 1 line, the window's inside 0 rows [text-too-tall]"}},
    {"SameKeyTwice",
     {record_of(kR1), record_of(with(kR2, 2, "3"))},
     kStore,
     {"L/helptext.dbf:2:1: error: key 1,2,3: the same key as an earlier record: the application finds only the first "
      "[duplicate-key]"}},
    {"Overlap",
     {record_of(kR1), record_of(with(kR2, 7, "25"))},
     kStore,
     {"L/helptext.dbf:2:1: warning: key 1,2,4: its text, bytes 25 to 34, overlaps the text of record 1, which ends at "
      "byte 30 [text-overlap]",
      "L/helptext.txt:0:1: warning: bytes 35 to 40 after the last text belong to no record [store-gap]"}},
    {"GapAndOutside",
     {record_of(kR1), record_of(with(kR2, 7, "35"))},
     kStore,
     {"L/helptext.dbf:2:1: error: key 1,2,4: its text, bytes 35 to 44, lies outside the text store (41 bytes) "
      "[text-outside-store]",
      "L/helptext.dbf:2:1: warning: key 1,2,4: bytes 31 to 34 of the text store before its text belong to no record "
      "[store-gap]",
      "L/helptext.dbf:2:1: warning: key 1,2,4: MaxLineLen 10 disagrees with its text, whose longest line has 6 bytes "
      "[max-line-len]"}},
    {"StoreLongerThanTheTexts",
     {record_of(kR1), record_of(kR2)},
     kStore + "left over",
     {"L/helptext.txt:0:1: warning: bytes 41 to 49 after the last text belong to no record [store-gap]"}},
    {"CountDisagreesWithTheFileSize",
     {record_of(kR1), record_of(kR2)},
     kStore,
     {"L/helptext.dbf:0:1: error: the header counts 3 records of 33 bytes (453 bytes with the header), the file has "
      "421 bytes (2 whole records) [table-size]"},
     TableForm{false, 126, true, 3}},
    {"DeletedRecord",
     {record_of(kR1, '*'), record_of(kR2)},
     kStore,
     {"L/helptext.dbf:1:1: warning: key 1,2,3: the record is marked deleted [deleted-record]"}},
    {"IndexFileLeftBeside",
     {record_of(kR1), record_of(kR2)},
     kStore,
     {"L.hl2:0:1: error: an index file lies beside the library: the library is unfinished; tavrelh build L "
      "finishes it [index-file-left]"},
     {},
     true},
    {"TextNearItsLimit",
     {record_of({"1", "2", "3", "0", "0", "24", "79", "0", "29998", "73"})},
     [] {
       std::string store(73, 'x');
       for (int i = 1; i < 400; ++i) store += "\r\n" + std::string(73, 'x');
       return store;
     }(),
     {"L/helptext.dbf:1:1: note: key 1,2,3: the text has 29998 bytes, near the 32767 that stage one takes at the most "
      "[text-near-limit]",
      "L/helptext.dbf:1:1: warning: key 1,2,3: text has 400 lines, the window's inside 23 rows [text-too-tall]"}},
    {"Utf8InA437Library",
     {record_of(kR1), record_of(with(kR2, 9, "11"))},
     "Type the customer\r\nnumber here.Full n\xc3\xa9me.",
     {"L/helptext.dbf:2:1: warning: key 1,2,4: MaxLineLen 11 disagrees with its text, whose longest line has 10 bytes "
      "[max-line-len]",
      "L/helptext.dbf:2:1: note: key 1,2,4: the text looks like UTF-8, which code page 437 shows as other characters "
      "(--source-encoding utf-8?) [utf8-text]",
      "L/helptext.txt:0:1: warning: bytes 41 to 41 after the last text belong to no record [store-gap]"}},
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
  if (c.findings.empty()) {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, LibraryChecks, testing::ValuesIn(kLibraryCases), testing_support::CaseName());

// A library built by the stages from the blank-line source carries the
// misread into the table: the key is empty and the values shifted.
TEST_F(ToolTest, BlankLineMisreadInABuiltLibrary) {
  build("SHOP",
        "1,2,3\r\n5,10,4,30\r\nText.\r\n\x01\r\n\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n");
  const RunResult r = tavrelh({"check", "SHOP"});
  EXPECT_EQ(r.status, 1);
  // The empty key is the cause; the cells it shifted are not named again.
  EXPECT_EQ(placed(r.out), (std::vector<Placed>{{2, "empty-key"}, {0, "store-gap"}})) << r.out;
}

TEST_F(ToolTest, CheckOfWhatCannotBeRead) {
  RunResult r = tavrelh({"check", "NONE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: NONE/helptext.dbf: no such directory\n");
  r = tavrelh({"check", "none.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: none.hlp: no such file\n");
  dir_.make_dir("run/DIR.hlp");
  r = tavrelh({"check", "DIR.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: check: DIR.hlp: no help source (*.hlp) in this directory or below it\n");
  dir_.make_dir("run/L");
  write("L/helptext.dbf", "");
  r = tavrelh({"check", "L"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: L/helptext.dbf: is empty\n");
  write("L/helptext.dbf", "not a table at all, but long enough to hold a header");
  r = tavrelh({"check", "L"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tavrelh: L/helptext.dbf: not a dBASE table: its first byte is no version of dBASE, FoxBASE or FoxPro\n");
}

}  // namespace
