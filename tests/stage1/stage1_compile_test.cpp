// stage1_compile_test.cpp - help source compilation: the worked example, a
// table of help sources with the text store and index file they must give,
// the window number rules, and the refusals of values the help table cannot
// hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/decimal.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage1/numbers.h"
#include "support/case_names.h"
#include "support/source_in_blocks.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;

struct Output {
  std::string store;
  std::string index;
  stage1::CompileResult result;
};

// block_len: the help source reaches the compilation in blocks of that many
// bytes, as from a file read piece by piece. Records that lie whole in a
// block are taken in one step, the others line by line: every case must give
// the same bytes either way.
Output compile_bytes(std::string_view hlp, std::size_t block_len = SIZE_MAX) {
  Output out;
  testing_support::SourceInBlocks source(hlp, block_len);
  platform::TextWriter store(&out.store);
  platform::TextWriter index(&out.index);
  out.result = stage1::compile(source.reader(), store, index);
  EXPECT_TRUE(store.close());
  EXPECT_TRUE(index.close());
  return out;
}

TEST(Compile, WorkedExampleByteForByte) {
  const std::string hlp =
      "* Help texts for the customer screen\r\n"
      "1,2,3\tCustomer number\r\n"
      "5,10,4,30\r\n"
      "Type the customer\r\n"
      "number here.\r\n"
      "\x01\r\n"
      "1,2,4 Customer name\r\n"
      "12,20,3,40\r\n"
      "Full name.\r\n"
      "\x01\r\n";
  const Output out = compile_bytes(hlp);
  EXPECT_EQ(out.store, "Type the customer\r\nnumber here.Full name.");
  EXPECT_EQ(out.store.size(), 41u);
  EXPECT_EQ(out.index, "1,2,3,5,10,8,39,0,31,17\r\n1,2,4,12,20,14,59,31,10,10\r\n");
  EXPECT_EQ(out.result.refusal, stage1::Refusal::kNone);
  EXPECT_FALSE(out.result.unfinished);
  EXPECT_EQ(out.result.records, 2);
}

// What the hook hears: each record as its index line gives it, in order.
TEST(Compile, HookHearsEachRecordAsItsIndexLineGivesIt) {
  struct Heard : stage1::RecordHook {
    void record(const stage1::CompiledRecord& r) override {
      records.push_back(r);
      keys.emplace_back(r.key);  // the view is valid during the call only
    }
    std::vector<stage1::CompiledRecord> records;
    std::vector<std::string> keys;
  } heard;
  const std::string hlp = "* c\r\n1,2,3\tremark\r\n5,10,4,30\r\nab\r\ncde\r\n\x01\r\n1,2,4\r\n\r\n\x01\r\nHELP x\r\n";
  std::string store;
  std::string index;
  testing_support::SourceInBlocks source(hlp, 3);
  platform::TextWriter store_writer(&store);
  platform::TextWriter index_writer(&index);
  stage1::compile(source.reader(), store_writer, index_writer, &heard);
  ASSERT_TRUE(store_writer.close());
  ASSERT_TRUE(index_writer.close());
  ASSERT_EQ(heard.records.size(), 3u);
  EXPECT_EQ(heard.keys, (std::vector<std::string>{"1,2,3", "1,2,4", "HELP"}));
  const auto& a = heard.records[0];
  EXPECT_EQ(std::vector<long>({a.key_line, a.window_line, a.offset, a.len, a.longest, a.text_lines}),
            (std::vector<long>{2, 3, 0, 7, 3, 2}));
  EXPECT_EQ(a.corners, (stage1::Corners{5, 10, 8, 39}));
  EXPECT_FALSE(a.unfinished);
  // An empty window line: the window numbers kept; no text.
  const auto& b = heard.records[1];
  EXPECT_EQ(std::vector<long>({b.key_line, b.window_line, b.offset, b.len, b.longest, b.text_lines}),
            (std::vector<long>{7, 8, 7, 0, 0, 0}));
  EXPECT_EQ(b.corners, (stage1::Corners{5, 10, 8, 39}));
  // The input ends right after the key line: the window line is the key line.
  const auto& c = heard.records[2];
  EXPECT_EQ(std::vector<long>({c.key_line, c.window_line, c.offset, c.len}), (std::vector<long>{10, 10, 7, 0}));
  EXPECT_TRUE(c.unfinished);
  EXPECT_EQ(index, "1,2,3,5,10,8,39,0,7,3\r\n1,2,4,5,10,8,39,7,0,0\r\nHELP,5,10,8,39,7,0,0\r\n");
}

// What the hook hears of each line: its role, in source order, and of the
// record a refusal cuts short: the record as it stood before the refused
// line, which is never written.
TEST(Compile, HookHearsEachLineOnceWithItsRoleAndTheRecordARefusalCut) {
  struct Heard : stage1::RecordHook {
    void line(stage1::LineRole role, long number, std::string_view text) override {
      lines.push_back(std::to_string(number) + " " + std::to_string(static_cast<int>(role)) + " " + std::string(text));
    }
    void window_line(long number, std::string_view text, int read, const stage1::WindowNumbers& before,
                     const stage1::WindowNumbers& after) override {
      lines.push_back(std::to_string(number) + " window " + std::string(text) + " read " + std::to_string(read) +
                      " from " + std::to_string(before[3]) + " to " + std::to_string(after[3]));
    }
    void record(const stage1::CompiledRecord& r) override {
      lines.push_back("record " + std::to_string(r.number) + " ends " + std::to_string(r.last_line));
    }
    void cut_short(const stage1::CompiledRecord& r) override {
      lines.push_back("cut " + std::to_string(r.number) + " at " + std::to_string(r.last_line) + " with " +
                      std::to_string(r.text_lines) + " lines" + (r.unfinished ? ", unfinished" : ""));
    }
    std::vector<std::string> lines;
  } heard;
  const std::string hlp =
      "* c\r\n1,2,3\r\n5,10,4,30\r\nab\r\n\x01\r\n1,2,4\r\n5,10,4\r\nok\r\n" + std::string(1000, 'x') + "\r\n\x01\r\n";
  std::string store;
  std::string index;
  platform::TextReader reader{std::string_view(hlp)};
  platform::TextWriter store_writer(&store);
  platform::TextWriter index_writer(&index);
  const stage1::CompileResult result = stage1::compile(reader, store_writer, index_writer, &heard);
  EXPECT_EQ(result.refusal, stage1::Refusal::kTextLineTooLong);
  EXPECT_EQ(heard.lines, (std::vector<std::string>{
                             "1 0 * c", "2 1 1,2,3", "3 window 5,10,4,30 read 4 from 0 to 30", "4 3 ab", "5 4 \x01",
                             "record 1 ends 5", "6 1 1,2,4", "7 window 5,10,4 read 3 from 30 to 30", "8 3 ok",
                             "9 5 " + std::string(1000, 'x'), "cut 2 at 8 with 1 lines, unfinished"}));
}

// A compile resumed with the carry after a record, over the lines after it,
// writes what the whole compile writes from there.
TEST(Compile, ResumedWithTheCarryAfterARecordGoesOnAsTheWholeCompile) {
  const std::string hlp = "* c\r\n1 a\r\n5,10,4,30\r\nab\r\n\x01\r\n2 b\r\n6,11\r\ncd\r\n\x01\r\n*3\r\n7\r\n\x01\r\n";
  struct Carries : stage1::RecordHook {
    void record(const stage1::CompiledRecord& r) override { after.push_back(stage1::carry_after(r)); }
    std::vector<stage1::CompileCarry> after;
  } carries;
  const Output whole = [&] {
    Output out;
    platform::TextReader reader{std::string_view(hlp)};
    platform::TextWriter store(&out.store);
    platform::TextWriter index(&out.index);
    out.result = stage1::compile(reader, store, index, &carries);
    EXPECT_TRUE(store.close());
    EXPECT_TRUE(index.close());
    return out;
  }();
  ASSERT_EQ(carries.after.size(), 3u);
  const std::vector<std::string> index_lines = {"1,5,10,8,39,0,2,2\r\n", "2,6,11,9,40,2,2,2\r\n",
                                                "*3,7,11,10,40,4,0,0\r\n"};
  ASSERT_EQ(whole.index, index_lines[0] + index_lines[1] + index_lines[2]);
  for (std::size_t k = 0; k < carries.after.size(); ++k) {
    const stage1::CompileCarry& from = carries.after[k];
    // The lines after the record: those after its last line.
    std::size_t at = 0;
    for (long n = 0; n < from.line; ++n) at = hlp.find('\n', at) + 1;
    Output rest;
    platform::TextReader reader{std::string_view(hlp).substr(at)};
    platform::TextWriter store(&rest.store);
    platform::TextWriter index(&rest.index);
    rest.result = stage1::compile(reader, store, index, nullptr, from);
    ASSERT_TRUE(store.close());
    ASSERT_TRUE(index.close());
    std::string expected;
    for (std::size_t i = k + 1; i < index_lines.size(); ++i) expected += index_lines[i];
    EXPECT_EQ(rest.index, expected) << "after record " << k + 1;
    EXPECT_EQ(rest.store, whole.store.substr(static_cast<std::size_t>(from.offset)));
    EXPECT_EQ(rest.result.records, 3);
  }
}

struct Case {
  const char* name;
  std::string_view hlp;
  std::string_view store;
  std::string_view index;
  long unfinished_key_line;  // 0: the last record was finished
};

// A first record that sets the window numbers to 1,1,1,7 (fields 1,1,1,7),
// so that the numbers kept by the next record can be seen.
#define FIRST "9 first\n1,1,1,7\n\x01\n"
#define FIRST_INDEX "9,1,1,1,7,0,0,0\r\n"

using namespace std::string_view_literals;

const Case kCases[] = {
    {"KeyCutAtBlank", "1,2,3 remark here\n5,10,4,30\nab\n\x01\n", "ab", "1,2,3,5,10,8,39,0,2,2\r\n", 0},
    {"KeyCutAtTab", "1,2,3\tremark here\n5,10,4,30\nab\n\x01\n", "ab", "1,2,3,5,10,8,39,0,2,2\r\n", 0},
    {"KeyCutAtFirstOfBlankAndTab", "1,2\t3 4\n5,10,4,30\n\x01\n", "", "1,2,5,10,8,39,0,0,0\r\n", 0},
    {"KeyWithoutRemarkIsWholeLine", "1,2,3\n5,10,4,30\n\x01\n", "", "1,2,3,5,10,8,39,0,0,0\r\n", 0},
    {"KeyLineStartingWithBlankGivesEmptyKey", " 1,2,3\n5,10,4,30\n\x01\n", "", ",5,10,8,39,0,0,0\r\n", 0},
    {"BlankLineBetweenRecordsMisreadsTheNext", "1,1,1\n5,10,4,30\na\n\x01\n\n1,1,2\n6,10,4,30\nb\n\x01\n",
     "a6,10,4,30\r\nb", "1,1,1,5,10,8,39,0,1,1\r\n,1,1,2,30,1,12,9\r\n", 0},
    {"CommentsOnlyBeforeFirstRecord", "* one\n*two\n1,1,1\n5,10,4,30\n*text\n\x01\n*key x\n1,2,3,4\n\x01\n", "*text",
     "1,1,1,5,10,8,39,0,5,5\r\n*key,1,2,3,5,5,0,0\r\n", 0},
    {"OnlyFirst11CharactersOfWindowLine", "1 k\n05,10,04,30 Customer\n\x01\n", "", "1,5,10,8,39,0,0,0\r\n", 0},
    {"BlanksAfterCommasLoseFourthNumber", FIRST "1 k\n 5, 10, 4, 30\n\x01\n", "", FIRST_INDEX "1,5,10,8,16,0,0,0\r\n",
     0},
    {"ThreeDigitsReadAsTwoAndStop", FIRST "1 k\n5,10,123,30\n\x01\n", "", FIRST_INDEX "1,5,10,16,16,0,0,0\r\n", 0},
    {"MinusSignCountsAsOneOfTwo", "1 k\n-1,10,4,30\n\x01\n", "", "1,-1,10,2,39,0,0,0\r\n", 0},
    {"MinusTwoDigitsReadsOneDigit", FIRST "1 k\n-12,5,5,5\n\x01\n", "", FIRST_INDEX "1,-1,1,-1,7,0,0,0\r\n", 0},
    {"PlusSign", "1 k\n+5,+1,+2,+3\n\x01\n", "", "1,5,1,6,3,0,0,0\r\n", 0},
    {"TabAndBlankBeforeNumbers", "1 k\n\t5,\t1, 2,3\n\x01\n", "", "1,5,1,6,3,0,0,0\r\n", 0},
    {"BlankBeforeCommaStopsReading", FIRST "1 k\n5 ,1,2,3\n\x01\n", "", FIRST_INDEX "1,5,1,5,7,0,0,0\r\n", 0},
    {"LoneSignReadsNothing", FIRST "1 k\n-,5,5,5\n\x01\n", "", FIRST_INDEX "1,1,1,1,7,0,0,0\r\n", 0},
    {"EmptyWindowLineKeepsAllNumbers", FIRST "1 k\n\n\x01\n", "", FIRST_INDEX "1,1,1,1,7,0,0,0\r\n", 0},
    {"FirstWindowNumbersMissingAreZero", "1 k\n3\n\x01\n", "", "1,3,0,2,-1,0,0,0\r\n", 0},
    {"EmptyTextKeepsOffset", "1 a\n1,1,1,1\nxy\n\x01\n2 b\n1,1,1,1\n\x01\n3 c\n1,1,1,1\nz\n\x01\n", "xyz",
     "1,1,1,1,1,0,2,2\r\n2,1,1,1,1,2,0,0\r\n3,1,1,1,1,2,1,1\r\n", 0},
    {"OneLineTextHasNoLineEnd", "1 k\n1,1,1,1\nonly line\n\x01\n", "only line", "1,1,1,1,1,0,9,9\r\n", 0},
    {"EmptyFirstLineStartsWithLineEnd", "1 k\n1,1,1,1\n\nsecond\n\x01\n", "\r\nsecond", "1,1,1,1,1,0,8,6\r\n", 0},
    {"EmptyLaterLineCountsItsLineEnd", "1 k\n1,1,1,1\na\n\nbc\n\x01\n", "a\r\n\r\nbc", "1,1,1,1,1,0,7,2\r\n", 0},
    {"LongestLineIsNotTheLast", "1 k\n1,1,1,1\nabcd\nab\n\x01\n", "abcd\r\nab", "1,1,1,1,1,0,8,4\r\n", 0},
    {"StrayCarriageReturnIsACharacter", "1 k\r\n1,1,1,1\r\na\rb\r\n\x01\r\n", "a\rb", "1,1,1,1,1,0,3,3\r\n", 0},
    {"CarriageReturnBeforeCarriageReturnLineFeed", "1 k\n1,1,1,1\nab\r\r\n\x01\n", "ab\r", "1,1,1,1,1,0,3,3\r\n", 0},
    {"TerminatorWithTrailingText", "1 k\n1,1,1,1\ntext\n\x01 more text\n2 k\n1,1,1,1\n\x01\x01\n", "text",
     "1,1,1,1,1,0,4,4\r\n2,1,1,1,1,4,0,0\r\n", 0},
    {"CtrlZEndsInputBetweenRecords", "1 k\n1,1,1,1\na\n\x01\n\0322 k\n1,1,1,1\nb\n\x01\n", "a", "1,1,1,1,1,0,1,1\r\n",
     0},
    {"CtrlZInsideTextLineFinishesRecord", "1 k\n1,1,1,1\nab\032cd\n\x01\n", "ab", "1,1,1,1,1,0,2,2\r\n", 1},
    {"LineFeedOnlyInput", "1,2,3\tCustomer number\n5,10,4,30\nType the customer\nnumber here.\n\x01\n",
     "Type the customer\r\nnumber here.", "1,2,3,5,10,8,39,0,31,17\r\n", 0},
    {"MixedLineEndsBecomeCrLf", "1 k\r\n1,1,1,1\na\r\nb\nc\r\n\n\x01\n", "a\r\nb\r\nc\r\n", "1,1,1,1,1,0,9,1\r\n", 0},
    {"NoFinalLineEnd", "1 k\n1,1,1,1\na\n\x01", "a", "1,1,1,1,1,0,1,1\r\n", 0},
    {"EmptyInput", "", "", "", 0},
    {"CommentsOnly", "* a\r\n* b\r\n", "", "", 0},
    {"EndAfterKeyLineFinishesRecord", "1 k\n1,1,1,1\na\n\x01\n2 k\n", "a", "1,1,1,1,1,0,1,1\r\n2,1,1,1,1,1,0,0\r\n", 5},
    {"EndInsideTextFinishesRecord", "* c\n1 k\n5,10,4,30\nab\ncd", "ab\r\ncd", "1,5,10,8,39,0,6,2\r\n", 2},
    {"EndAfterWindowLineFinishesRecord", "1 k\n5,10,4,30\n", "", "1,5,10,8,39,0,0,0\r\n", 1},
    {"NulByteEndsTheLineAsBuffered", "1 k\n1,1,1,1\nab\0cd\n\x01\n"sv, "ab", "1,1,1,1,1,0,2,2\r\n", 0},
    {"NulByteInLastLineWithoutLineEnd", "1 k\n1,1,1,1\nxy\ncd\0ef"sv, "xy\r\ncd", "1,1,1,1,1,0,6,2\r\n", 1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CompileCase : public testing::TestWithParam<Case> {};

// Whole input in one block, one byte at a time (every line across a
// refill), and block ends at odd places within and between records.
constexpr std::size_t kBlockLens[] = {SIZE_MAX, 1, 5, 16, 37};

TEST_P(CompileCase, GivesTheseBytes) {
  const Case& c = GetParam();
  for (const std::size_t block_len : kBlockLens) {
    SCOPED_TRACE("block " + std::to_string(block_len));
    const Output out = compile_bytes(c.hlp, block_len);
    EXPECT_EQ(out.store, c.store) << hex(out.store);
    EXPECT_EQ(out.index, c.index) << hex(out.index);
    EXPECT_EQ(out.result.refusal, stage1::Refusal::kNone);
    EXPECT_EQ(out.result.unfinished, c.unfinished_key_line != 0);
    EXPECT_EQ(out.result.unfinished_key_line, c.unfinished_key_line);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileCase, testing::ValuesIn(kCases), testing_support::CaseName());

// A line too long after a line that crossed a refill of the read buffer:
// the too-long line must be refused from what the buffer holds, not from a
// view into memory of the line before. Fed in one block, in the blocks of
// the input's own size (1 + size mod 64 bytes) and in the usual ones, it
// must give the same refusal and bytes every time.
TEST(Compile, TooLongLineAfterALineAcrossARefill) {
  const std::string hlp =
      testing_support::read_file(std::string(SOURCE_DIR) + "/tests/regressions/compile-stale-line-after-too-long.bin");
  ASSERT_EQ(hlp.size(), 2134u);
  const Output whole = compile_bytes(hlp);
  EXPECT_EQ(whole.result.refusal, stage1::Refusal::kLineTooLong);
  EXPECT_EQ(whole.result.refusal_line, 10);
  std::vector<std::size_t> block_lens(std::begin(kBlockLens), std::end(kBlockLens));
  block_lens.push_back(1 + hlp.size() % 64);
  for (const std::size_t block_len : block_lens) {
    const Output out = compile_bytes(hlp, block_len);
    EXPECT_EQ(out.result.refusal, whole.result.refusal) << block_len;
    EXPECT_EQ(out.result.refusal_line, whole.result.refusal_line) << block_len;
    EXPECT_EQ(out.result.records, whole.result.records) << block_len;
    EXPECT_EQ(out.store, whole.store) << block_len;
    EXPECT_EQ(out.index, whole.index) << block_len;
  }
}

// The key, the window numbers and short copies are read a word or a block
// at a time, past the end of the line, as far as the reader allows. A
// source that fills the read buffer exactly puts its last line against the
// buffer's end: each kind of last line, compiled from one full buffer and
// byte by byte, must give the same bytes (and, in the sanitizer build,
// read nothing outside the buffer).
TEST(Compile, LastLineAgainstTheEndOfTheReadBuffer) {
  for (const std::string last : {"12,3456,789", "12,3456,789 Screen", "1,2,3\r\n12,40,5,30",
                                 "1,2,3\r\n1,1,5,5\r\nsome text", "1,2,3\r\n1,1,5,5\r\ntext\r\n\x01"}) {
    SCOPED_TRACE(last);
    // Comment lines of 1,000 bytes and one shorter one up to the last line.
    std::string hlp;
    std::size_t rest = platform::TextReader::kBufferLen - last.size();
    for (; rest > 0; rest -= std::min<std::size_t>(rest, 1000)) {
      hlp += "*" + std::string(std::min<std::size_t>(rest, 1000) - 3, '-') + "\r\n";
    }
    hlp += last;
    ASSERT_EQ(hlp.size(), platform::TextReader::kBufferLen);
    const Output whole = compile_bytes(hlp);
    const Output bytewise = compile_bytes(hlp, 1);
    EXPECT_EQ(whole.result.records, 1);
    EXPECT_EQ(whole.store, bytewise.store);
    EXPECT_EQ(whole.index, bytewise.index);
  }
}

TEST(WindowNumbers, CountReadAndKeptValues) {
  stage1::WindowNumbers n{7, 7, 7, 7};
  EXPECT_EQ(stage1::read_window_numbers("12,34,56,78", n), 4);
  EXPECT_EQ(n, (stage1::WindowNumbers{12, 34, 56, 78}));
  EXPECT_EQ(stage1::read_window_numbers("1,2", n), 2);
  EXPECT_EQ(n, (stage1::WindowNumbers{1, 2, 56, 78}));
  EXPECT_EQ(stage1::read_window_numbers("x", n), 0);
  EXPECT_EQ(n, (stage1::WindowNumbers{1, 2, 56, 78}));
  // The 11th character is the last one looked at: "1,2,3,     4" cuts before 4.
  EXPECT_EQ(stage1::read_window_numbers("1,2,3,     4", n), 3);
  EXPECT_EQ(stage1::read_window_numbers("1,2,3,    4", n), 4);
  EXPECT_EQ(n[3], 4);
}

TEST(Decimal, PlainWithMinusSign) {
  char buf[common::kDecimalLen];
  const auto f = [&](std::int32_t v) { return std::string(buf, common::format_decimal(v, buf)); };
  EXPECT_EQ(f(0), "0");
  EXPECT_EQ(f(7), "7");
  EXPECT_EQ(f(-1), "-1");
  EXPECT_EQ(f(9999999), "9999999");
  // Each change of the number of digits, at the steps of three digits too.
  for (std::int32_t p = 10;; p *= 10) {
    EXPECT_EQ(f(p - 1), std::to_string(p - 1));
    EXPECT_EQ(f(p), std::to_string(p));
    EXPECT_EQ(f(p + 7), std::to_string(p + 7));
    EXPECT_EQ(f(-p), std::to_string(-p));
    if (p == 1000000000) break;
  }
  EXPECT_EQ(f(1002003), "1002003");
  EXPECT_EQ(f(-999), "-999");
  EXPECT_EQ(f(-32768), "-32768");
  EXPECT_EQ(f(INT32_MAX), "2147483647");
  EXPECT_EQ(f(INT32_MIN), "-2147483648");
}

// --- values the help table cannot hold --------------------------------------

std::string text_record(std::string_view key, const std::vector<std::size_t>& line_lens) {
  std::string r = std::string(key) + "\r\n1,1,1,1\r\n";
  for (const std::size_t n : line_lens) r += std::string(n, 'x') + "\r\n";
  return r + "\x01\r\n";
}

struct RefusalCase {
  const char* name;
  std::string hlp;
  stage1::Refusal refusal;
  long line;
};

std::vector<RefusalCase> refusal_cases() {
  std::vector<std::size_t> full(32, 999);
  full.push_back(735);  // 32 * 999 + 32 * 2 + 735 = 32767
  std::vector<std::size_t> over = full;
  over.back() = 736;
  std::string store_full;
  for (int r = 0; r < 306; ++r) store_full += text_record("k", full);
  return {
      {"CommentLineOf2000", "* " + std::string(1998, 'c') + "\r\n" + text_record("k", {1}),
       stage1::Refusal::kLineTooLong, 1},
      {"KeyLineOf2000", text_record("k", {1}) + std::string(2000, 'k') + "\n", stage1::Refusal::kLineTooLong, 5},
      {"TextLineOf1000", text_record("k", {999, 1000}), stage1::Refusal::kTextLineTooLong, 4},
      {"HelpTextOf32768", text_record("k", over), stage1::Refusal::kTextTooLong, 35},
      // Record 305 starts at 305 * 32767 = 9993935; its 7th text line (line
      // 36 * 305 + 2 + 7) would take the store to 10000940 bytes.
      {"StorePast9999999", store_full, stage1::Refusal::kStoreTooLarge, 10989},
  };
}

TEST(CompileRefusal, NamesTheLineAndStops) {
  for (const RefusalCase& c : refusal_cases()) {
    for (const std::size_t block_len : kBlockLens) {
      const Output out = compile_bytes(c.hlp, block_len);
      EXPECT_EQ(out.result.refusal, c.refusal) << c.name << " block " << block_len;
      EXPECT_EQ(out.result.refusal_line, c.line) << c.name << " block " << block_len;
      EXPECT_FALSE(out.result.unfinished) << c.name;
    }
  }
}

TEST(CompileRefusal, LimitsThemselvesAreAccepted) {
  std::vector<std::size_t> full(32, 999);
  full.push_back(735);
  std::string hlp = text_record(std::string(1999, 'k'), full);
  const Output out = compile_bytes(hlp);
  EXPECT_EQ(out.result.refusal, stage1::Refusal::kNone);
  EXPECT_EQ(out.store.size(), 32767u);
  EXPECT_EQ(out.index, std::string(1999, 'k') + ",1,1,1,1,0,32767,999\r\n");
}

// The text store may hold exactly 9,999,999 bytes: 305 texts of 32,767
// bytes and one of 6,064 (six lines of 999, one of 58, six line ends). One
// byte more is refused at that last text line, line 36 * 305 + 2 + 7.
TEST(CompileRefusal, StoreOfExactly9999999BytesIsAcceptedOneMoreIsNot) {
  std::vector<std::size_t> full(32, 999);
  full.push_back(735);
  std::string hlp;
  for (int r = 0; r < 305; ++r) hlp += text_record("k", full);
  for (const std::size_t last : {std::size_t{58}, std::size_t{59}}) {
    SCOPED_TRACE(last);
    const Output out = compile_bytes(hlp + text_record("k", {999, 999, 999, 999, 999, 999, last}));
    if (last == 58) {
      EXPECT_EQ(out.result.refusal, stage1::Refusal::kNone);
      EXPECT_EQ(out.result.records, 306);
      EXPECT_EQ(out.store.size(), 9999999u);
    } else {
      EXPECT_EQ(out.result.refusal, stage1::Refusal::kStoreTooLarge);
      EXPECT_EQ(out.result.refusal_line, 36 * 305 + 2 + 7);
    }
  }
}

TEST(CompileRefusal, ReasonsAreWorded) {
  EXPECT_EQ(stage1::refusal_reason(stage1::Refusal::kLineTooLong), "line longer than 1999 characters");
  EXPECT_EQ(stage1::refusal_reason(stage1::Refusal::kTextTooLong), "help text longer than 32767 bytes");
  EXPECT_EQ(stage1::refusal_reason(stage1::Refusal::kStoreTooLarge), "text store larger than 9999999 bytes");
  EXPECT_EQ(stage1::refusal_reason(stage1::Refusal::kTextLineTooLong), "text line longer than 999 characters");
}

}  // namespace
