// import_test.cpp - the index file import: the records that lines give, the
// end of the input, the stop without a current table, and what is left on
// disk when the program ends in the middle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/syscalls.h"
#include "stage2/import.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using stage2::FailureClass;
using stage2::Slot;
using stage2::Tables;
using table_test::FakeFailures;
using table_test::le32;
using testing_support::hex;
using testing_support::TempDir;

constexpr std::size_t kRecordLen = 33;
constexpr std::size_t kHeaderLen = 354;

// A help table record from the bytes of its ten columns, each filled with
// blanks to its width ("" leaves a column blank).
std::string rec(std::vector<std::string> values) {
  std::string r = " ";
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t width = static_cast<std::size_t>(table_test::kHelpColumns[i].width);
    std::string v = i < values.size() ? values[i] : "";
    EXPECT_LE(v.size(), width) << "fixture value too long: " << v;
    v.resize(width, ' ');
    r += v;
  }
  return r;
}

// Builds the help table in dir, imports `index` into it, closes it, and
// returns the file's records.
struct Imported {
  std::string file;
  std::vector<std::string> records;
};

Imported import_lines(const TempDir& dir, std::string_view index, FakeFailures& failures) {
  Tables tables(failures);
  table_test::build_help_table(tables, dir.path());
  dir.write("SHOP.hl2", index);
  table_test::import_index_file(tables, dir.path() + "\\SHOP.hl2");
  EXPECT_TRUE(tables.close_all());
  Imported out;
  out.file = dir.read("helptext.dbf");
  const std::uint32_t n = le32(out.file, 4);
  EXPECT_EQ(out.file.size(), kHeaderLen + kRecordLen * n + 1);
  for (std::uint32_t i = 0; i < n && kHeaderLen + kRecordLen * (i + 1) <= out.file.size(); ++i) {
    out.records.push_back(out.file.substr(kHeaderLen + kRecordLen * i, kRecordLen));
  }
  return out;
}

struct ImportCase {
  const char* name;
  std::string index;
  std::vector<std::string> records;
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

const std::string kLine1 = "1,2,3,5,10,8,39,0,31,17";
const std::string kLine2 = "1,2,4,12,20,14,59,31,10,10";
const std::string kRec1 = rec({"1", "2", "3", "5", "10", "8", "39", "0", "31", "17"});
const std::string kRec2 = rec({"1", "2", "4", "12", "20", "14", "59", "31", "10", "10"});
const std::string kBlank = rec({});

const ImportCase kCases[] = {
    {"TwoLines", kLine1 + "\r\n" + kLine2 + "\r\n", {kRec1, kRec2}},
    {"EmptyFile", "", {}},
    {"NoFinalLineEnd", kLine1, {kRec1}},
    {"EmptyLine", kLine1 + "\r\n\r\n" + kLine2 + "\r\n", {kRec1, kBlank, kRec2}},
    {"LineOfBlanks", "    \r\n", {kBlank}},
    {"CrCrLfGivesAnExtraBlankRecord", kLine1 + "\r\r\n" + kLine2 + "\r\n", {kRec1, kBlank, kRec2}},
    {"CrWithManyLineFeeds", kLine1 + "\r\n\n\n" + kLine2 + "\r\n", {kRec1, kRec2}},
    {"CtrlZAtTheStartOfALine", kLine1 + "\r\n\x1a" + kLine2 + "\r\n", {kRec1}},
    {"CtrlZInTheMiddleOfALine", kLine1 + "\r\n1,2,4\x1a,12\r\n" + kLine2, {kRec1, rec({"1", "2", "4"})}},
    {"CtrlZRightAfterAComma", "7,\x1a", {rec({"7"})}},
    {"LineFeedOnlyLines",
     kLine1 + "\n" + kLine2 + "\n",
     {rec({"1", "2", "3", "5", "10", "8", "39", "0", "31", "17\n"})}},
    {"LineFeedAloneEndsNoLine", "1\n,2\r\n", {rec({"1\n", "2"})}},
    {"LineFeedsBeforeAValueAreSkipped", "1,\n\n2\r\n", {rec({"1", "2"})}},
    {"BlankBeforeAValue", " 5,  6\r\n", {rec({"5", "6"})}},
    {"BlankInsideAValue", "5 6,7\r\n", {rec({"5 ", "7"})}},
    {"BlankAfterAValueIsKept", "1 ,2   ,3\r\n", {rec({"1 ", "2   ", "3"})}},
    {"NulBytesBeforeAValueAreSkipped", std::string("\0\0005,\0006\r\n", 8), {rec({"5", "6"})}},
    {"TabIsStored", "\t5,6\t\r\n", {rec({"\t5", "6\t"})}},
    {"MinusOne", "-1\r\n", {rec({"-1"})}},
    {"TooLongIsCut",
     "123,12345,1,1,1,1,1,12345678,123456,1000\r\n",
     {rec({"12", "1234", "1", "1", "1", "1", "1", "1234567", "12345", "100"})}},
    // The cut at the end of the line, where no later value overwrites what
    // a value stored past its width.
    {"LastValueIsCutToItsWidth", "123\r\n", {rec({"12"})}},
    {"LastValueIsCutToItsWidthBeforeAnotherLine", "123\r\n" + kLine2 + "\r\n", {rec({"12"}), kRec2}},
    {"CharactersAreNotExamined", "a.b,x-y\r\n", {rec({"a.", "x-y"})}},
    {"QuotedValue", "1,\"12\",3\r\n", {rec({"1", "12", "3"})}},
    {"QuotedValueKeepsItsComma", "1,\"1,2\",3\r\n", {rec({"1", "1,2", "3"})}},
    {"AfterTheClosingQuoteIsDropped", "1,\"12\"34,5\r\n", {rec({"1", "12", "5"})}},
    {"UnclosedQuoteEndsAtTheLineEnd", "1,\"12\r\n" + kLine2 + "\r\n", {rec({"1", "12"}), kRec2}},
    {"EmptyValuesStayBlank", "1,,3,\r\n", {rec({"1", "", "3"})}},
    {"KeyOfTwoNumbers", "1,2,5,10,8,39,0,31,17\r\n", {rec({"1", "2", "5", "10", "8", "39", "0", "31", "17"})}},
    {"KeyOfFourNumbers", "1,2,3,4,5,10,8,39,0,31,17\r\n", {rec({"1", "2", "3", "4", "5", "10", "8", "39", "0", "31"})}},
    {"ValuesAfterTheTenthAreDropped", kLine1 + ",99,98\r\n" + kLine2 + "\r\n", {kRec1, kRec2}},
};

class ImportTest : public table_test::TablesTest {};

class ImportLines : public testing::TestWithParam<ImportCase> {};

TEST_P(ImportLines, GiveTheseRecords) {
  TempDir dir;
  FakeFailures failures;
  const Imported got = import_lines(dir, GetParam().index, failures);
  ASSERT_EQ(got.records.size(), GetParam().records.size());
  for (std::size_t i = 0; i < got.records.size(); ++i) {
    EXPECT_EQ(hex(got.records[i]), hex(GetParam().records[i])) << "record " << i + 1;
  }
  EXPECT_TRUE(failures.reports.empty());
  EXPECT_EQ(failures.check_keys_calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportLines, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader takes short values a word at a time when eight bytes are at
// hand and byte by byte otherwise, and refills its 32 KiB buffer in the
// middle of lines: every case must give the same records wherever in the
// buffer it falls. Filler lines put the case just before the buffer's end.
TEST_P(ImportLines, GiveTheSameRecordsAcrossTheReadBuffersEnd) {
  constexpr std::size_t kReadBuffer = 32 * 1024;
  const std::string filler = kLine1 + "\r\n";
  for (std::size_t before_end = 1; before_end <= 12; ++before_end) {
    const std::size_t fill_len = kReadBuffer - before_end;
    const std::size_t n_fill = fill_len / filler.size();
    // Blanks in front of the first line make up the rest; they are skipped.
    std::string index(fill_len - n_fill * filler.size(), ' ');
    for (std::size_t i = 0; i < n_fill; ++i) index += filler;
    index += GetParam().index;
    TempDir dir;
    FakeFailures failures;
    const Imported got = import_lines(dir, index, failures);
    ASSERT_EQ(got.records.size(), n_fill + GetParam().records.size()) << before_end;
    EXPECT_EQ(got.records[n_fill - 1], kRec1) << before_end;
    for (std::size_t i = 0; i < GetParam().records.size(); ++i) {
      EXPECT_EQ(hex(got.records[n_fill + i]), hex(GetParam().records[i])) << before_end << " record " << i + 1;
    }
  }
}

// The import takes short values a word at a time; the byte path alone must
// give the same records.
TEST_P(ImportLines, AreTheRecordsOfTheBytePath) {
  const std::vector<std::string> got = table_test::byte_path_records(GetParam().index);
  ASSERT_EQ(got.size(), GetParam().records.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(hex(got[i]), hex(GetParam().records[i])) << "record " << i + 1;
  }
}

TEST_F(ImportTest, WorkedExampleGivesThese33BytesAndA421ByteFile) {
  const Imported got = import_lines(dir_, kLine1 + "\r\n" + kLine2 + "\r\n", failures_);
  EXPECT_EQ(got.file.size(), 421u);
  EXPECT_EQ(le32(got.file, 4), 2u);
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(hex(got.records[0]),
            "20 31 20 32 20 20 20 33 20 20 35 20 31 30 38 20 33 39 30 20 20 20 20 20 20 33 31 20 20 20 31 37 20");
  EXPECT_EQ(got.file.back(), '\x1a');
}

TEST_F(ImportTest, EmptyIndexFileLeavesTheHelpTableAt355Bytes) {
  EXPECT_EQ(import_lines(dir_, "", failures_).file.size(), 355u);
}

TEST_F(ImportTest, ALineOfAnyLengthIsRead) {
  const std::string line = "1," + std::string(300000, '7') + ",3\r\n" + kLine2;
  const Imported got = import_lines(dir_, line, failures_);
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(got.records[0], rec({"1", "7777", "3"}));
  EXPECT_EQ(got.records[1], kRec2);
}

TEST_F(ImportTest, RecordsAlreadyInTheTableStay) {
  build_help_table();
  tables_.append_blank();
  tables_.set_value("VIEWSET", 9);
  tables_.close();
  tables_.open_table(dir_.path() + "\\helptext.dbf");
  dir_.write("SHOP.hl2", kLine1 + "\r\n" + kLine2 + "\r\n");
  table_test::import_index_file(tables_, dir_.path() + "\\SHOP.hl2");
  ASSERT_TRUE(tables_.close_all());
  const std::string f = dir_.read("helptext.dbf");
  ASSERT_EQ(f.size(), 355u + 3 * 33);
  EXPECT_EQ(f.substr(354, 33), rec({" 9"}));
  EXPECT_EQ(f.substr(354 + 33, 33), kRec1);
  EXPECT_EQ(f.substr(354 + 66, 33), kRec2);
}

TEST_F(ImportTest, TheSourceIsOnlyReadAndAReadOnlyOneIsImported) {
  build_help_table();
  const std::string index = kLine1 + "\r\n";
  dir_.write("shop.hl2", index);
  ASSERT_EQ(::chmod(dir_.at("shop.hl2").c_str(), 0444), 0);
  table_test::import_index_file(tables_, dir_.path() + "\\SHOP.hl2");
  EXPECT_EQ(tables_.table(Slot::kSecond), nullptr);
  ASSERT_NE(tables_.table(Slot::kCurrent), nullptr);
  // At the end of the import the file holds every record and a header
  // that counts them, before the index file may be erased.
  EXPECT_EQ(tables_.table(Slot::kCurrent)->n_records(), 1u);
  EXPECT_EQ(dir_.read("helptext.dbf").size(), 355u + 33);
  EXPECT_EQ(le32(dir_.read("helptext.dbf"), 4), 1u);
  ASSERT_TRUE(tables_.close_all());
  EXPECT_EQ(dir_.read("helptext.dbf").substr(354, 33), kRec1);
  EXPECT_EQ(dir_.read("shop.hl2"), index);
  EXPECT_TRUE(failures_.reports.empty());
}

TEST_F(ImportTest, AMissingIndexFileIsAnOpenErrorAndWhenSkippedAddsNothing) {
  // failures_ answers skip
  build_help_table();
  table_test::import_index_file(tables_, dir_.path() + "\\SHOP.hl2");
  ASSERT_EQ(failures_.reports.size(), 1u);
  EXPECT_EQ(failures_.reports[0].cls, FailureClass::kOpenError);
  EXPECT_EQ(failures_.reports[0].report.info, "open error");
  EXPECT_EQ(failures_.reports[0].report.subject.value_or(""), dir_.path() + "\\SHOP.hl2");
  EXPECT_EQ(failures_.reports[0].dos_error, platform::kFileNotFound);
  EXPECT_NE(tables_.table(Slot::kCurrent), nullptr);
  ASSERT_TRUE(tables_.close_all());
  EXPECT_EQ(dir_.read("helptext.dbf").size(), 355u);
}

int denied_open(const char*, int, mode_t) {
  errno = EACCES;
  return -1;
}

TEST_F(ImportTest, AnIndexFileDeniedIsShownNotSkippedInSilence) {
  dir_.write("SHOP.hl2", kLine1 + "\r\n");
  platform::syscalls().open = denied_open;
  const platform::File index = stage2::open_index_file(failures_, dir_.path() + "\\SHOP.hl2");
  platform::syscalls() = platform::real_syscalls();
  EXPECT_FALSE(index.is_open());
  ASSERT_EQ(failures_.reports.size(), 1u);
  EXPECT_EQ(failures_.reports[0].dos_error, platform::kAccessDenied);
  EXPECT_FALSE(failures_.reports[0].net_error);  // so the Retry question shows
}

int g_reads = 0;

ssize_t counting_read(int fd, void* buf, std::size_t len) {
  ++g_reads;
  return platform::real_syscalls().read(fd, buf, len);
}

TEST_F(ImportTest, WithoutACurrentTableStopsWithInternalError16AndNeverReadsTheSource) {
  dir_.write("SHOP.hl2", kLine1 + "\r\n");
  platform::File index = stage2::open_index_file(failures_, dir_.path() + "\\SHOP.hl2");
  ASSERT_TRUE(index.is_open());
  g_reads = 0;
  platform::syscalls().read = counting_read;
  EXPECT_THROW(
      static_cast<void>(stage2::append_from_delimited(tables_, dir_.path() + "\\SHOP.hl2", std::move(index), '"')),
      stage2::ProgramExit);
  platform::syscalls() = platform::real_syscalls();
  EXPECT_EQ(g_reads, 0);
  ASSERT_EQ(failures_.reports.size(), 1u);
  EXPECT_EQ(failures_.reports[0].cls, FailureClass::kInternalError);
  EXPECT_EQ(failures_.reports[0].report.info, "internal error 16");
  EXPECT_EQ(failures_.reports[0].report.model, "");
  EXPECT_EQ(failures_.check_keys_calls, 1);
}

// Reads as the real call does; SIGTERM arrives during the second read.
ssize_t terminating_read(int fd, void* buf, std::size_t len) {
  if (++g_reads == 2) platform::request_termination();
  return platform::real_syscalls().read(fd, buf, len);
}

TEST_F(ImportTest, AnEndInTheMiddleLeavesAHeaderCountingTheRecordsWritten) {
  build_help_table();
  std::string index;
  for (int i = 0; i < 5000; ++i) index += kLine1 + "\r\n";
  dir_.write("SHOP.hl2", index);
  // SIGTERM comes while the index file is being read, after the first block.
  g_reads = 0;
  platform::syscalls().read = terminating_read;
  EXPECT_THROW(table_test::import_index_file(tables_, dir_.path() + "\\SHOP.hl2"), stage2::ProgramExit);
  platform::syscalls() = platform::real_syscalls();
  platform::clear_termination();
  EXPECT_TRUE(failures_.closed_ok);
  const std::string f = dir_.read("helptext.dbf");
  const std::uint32_t n = le32(f, 4);
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 5000u);
  ASSERT_EQ(f.size(), 355u + n * 33);
  EXPECT_EQ(f.substr(354 + (n - 1) * 33, 33), kRec1);
  EXPECT_EQ(f.back(), '\x1a');
  EXPECT_EQ(dir_.read("SHOP.hl2"), index);
}

int g_writes = 0;

ssize_t counting_write(int fd, const void* buf, std::size_t len) {
  ++g_writes;
  return platform::real_syscalls().write(fd, buf, len);
}

TEST_F(ImportTest, RecordsGoToTheFileInBlocksNotOneWriteEach) {
  build_help_table();
  std::string index;
  for (int i = 0; i < 10000; ++i) index += kLine2 + "\r\n";
  dir_.write("SHOP.hl2", index);
  g_writes = 0;
  platform::syscalls().write = counting_write;
  table_test::import_index_file(tables_, dir_.path() + "\\SHOP.hl2");
  const bool closed = tables_.close_all();
  platform::syscalls() = platform::real_syscalls();
  ASSERT_TRUE(closed);
  EXPECT_LT(g_writes, 40);  // 330,000 record bytes
  const std::string f = dir_.read("helptext.dbf");
  ASSERT_EQ(f.size(), 355u + 10000 * 33);
  for (int i = 0; i < 10000; i += 997) EXPECT_EQ(f.substr(354 + 33 * i, 33), kRec2) << i;
  EXPECT_EQ(f.substr(354 + 33 * 9999, 33), kRec2);
}

}  // namespace
