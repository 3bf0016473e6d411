// table_open_test.cpp - opening tables: the open error and its answers,
// access denied, exclusive use, damaged files refused without a word, no
// current table, and short writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dbf/layout.h"
#include "platform/syscalls.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using stage2::Answer;
using stage2::FailureClass;
using stage2::Slot;
using stage2::Tables;
using table_test::bytes;
using table_test::FakeFailures;
using table_test::le32;
using testing_support::TempDir;

TEST(OpenTable, MissingDirectoryReportsOpenErrorAndRepeatsOnRequest) {
  TempDir dir;
  FakeFailures failures;
  failures.answers = {Answer::kRepeat, Answer::kSkip};
  Tables tables(failures);
  const std::string path = dir.path() + "\\SHOP\\temporar";
  tables.open_table(path);
  ASSERT_EQ(failures.reports.size(), 2u);
  for (const auto& r : failures.reports) {
    EXPECT_EQ(r.cls, FailureClass::kOpenError);
    EXPECT_EQ(r.report.info, "open error");
    EXPECT_EQ(r.report.model, "USE");
    EXPECT_EQ(r.report.name, "TAVRELH2");
    EXPECT_EQ(r.report.line, 0);
    EXPECT_EQ(r.report.subject.value_or(""), path + ".DBF");
    EXPECT_EQ(r.dos_error, platform::kPathNotFound);
    EXPECT_FALSE(r.net_error);
  }
  EXPECT_EQ(tables.table(Slot::kCurrent), nullptr);
}

// Creates the missing table while the open error is shown, then repeats.
struct CreatingFailures : FakeFailures {
  Tables* maker = nullptr;
  std::string path;
  Answer report(FailureClass cls, const stage2::FailureReport& r) override {
    FakeFailures::report(cls, r);
    maker->create_structure_table(path);
    maker->close();
    return Answer::kRepeat;
  }
};

TEST(OpenTable, ARepeatedOpenFindsTheFileMadeMeanwhile) {
  TempDir dir;
  dir.make_dir("SHOP");
  FakeFailures maker_failures;
  Tables maker(maker_failures);
  CreatingFailures failures;
  failures.maker = &maker;
  failures.path = dir.path() + "\\SHOP\\temporar";
  Tables tables(failures);
  tables.open_table(dir.path() + "\\SHOP\\temporar");
  ASSERT_EQ(failures.reports.size(), 1u);
  EXPECT_EQ(failures.reports[0].dos_error, platform::kFileNotFound);
  EXPECT_NE(tables.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(failures.dos_error, 0);  // cleared by the open that succeeded
}

TEST(OpenTable, AccessDeniedSetsNeterrAndIsStillReported) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.close();
  ASSERT_EQ(::chmod(dir.at("temporar.DBF").c_str(), 0444), 0);
  const std::string before = dir.read("temporar.DBF");
  tables.open_table(dir.path() + "\\temporar");
  ASSERT_EQ(failures.reports.size(), 1u);
  EXPECT_EQ(failures.reports[0].dos_error, platform::kAccessDenied);
  EXPECT_TRUE(failures.reports[0].net_error);
  EXPECT_EQ(tables.table(Slot::kCurrent), nullptr);
  // The next append clears NETERR() and finds no table.
  tables.append_blank();
  EXPECT_FALSE(failures.net_error);
  ASSERT_EQ(failures.reports.size(), 2u);
  EXPECT_EQ(failures.reports[1].cls, FailureClass::kNoTable);
  EXPECT_EQ(failures.reports[1].report.info, "database required");
  EXPECT_EQ(failures.reports[1].report.model, "");
  EXPECT_EQ(dir.read("temporar.DBF"), before);
}

TEST(OpenTable, ATableOpenInOneSlotIsRefusedToTheOther) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.open_table(dir.path() + "\\TEMPORAR.dbf", Slot::kSecond);
  ASSERT_EQ(failures.reports.size(), 1u);
  EXPECT_EQ(failures.reports[0].dos_error, platform::kSharingViolation);
  EXPECT_EQ(failures.reports[0].report.subject.value_or(""), dir.path() + "\\TEMPORAR.dbf");
  EXPECT_EQ(tables.table(Slot::kSecond), nullptr);
  EXPECT_NE(tables.table(Slot::kCurrent), nullptr);
}

TEST(OpenTable, OpeningASlotClosesWhatWasThere) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.append_blank();
  // Reopening the same file first closes it, writing its record and header.
  tables.open_table(dir.path() + "\\temporar");
  ASSERT_NE(tables.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(tables.table(Slot::kCurrent)->n_records(), 1u);
  EXPECT_TRUE(failures.reports.empty());
}

TEST(OpenTable, RecordOneIsCurrentAfterTheOpen) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.append_blank();
  tables.set_value("FIELD_NAME", "First");
  tables.append_blank();
  tables.set_value("FIELD_NAME", "Second");
  tables.open_table(dir.path() + "\\temporar");
  const stage2::Table* t = tables.table(Slot::kCurrent);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->has_record());
  EXPECT_EQ(t->record_number(), 1u);
  EXPECT_EQ(std::string(t->record().begin(), t->record().end()), " First     " + std::string(7, ' '));
}

// A valid one-column table: header, one "N" 3 descriptor, terminator, one
// record "  7", end-of-file marker.
std::string one_column_table() {
  std::string f = bytes({0x03, 124, 12, 31, 1, 0, 0, 0, 66, 0, 4, 0}) + std::string(20, '\0');
  f += std::string("NUM") + std::string(8, '\0') + "N" + std::string(4, '\0') + bytes({3, 0}) + std::string(14, '\0');
  f += bytes({0x0D, 0x00});
  return f + "   7" + "\x1a";
}

struct DamagedCase {
  const char* name;
  std::string bytes;
  dbf::Defect defect;  // what read_layout finds
};

std::string with_byte(std::string f, std::size_t at, int value) {
  f[at] = static_cast<char>(value);
  return f;
}

using dbf::Defect;
const DamagedCase kDamaged[] = {
    {"EmptyFile", "", Defect::kShortHeader},
    {"HeaderCutShort", one_column_table().substr(0, 31), Defect::kShortHeader},
    {"OnlyTheHeader", one_column_table().substr(0, 32), Defect::kHeaderPastFile},
    {"DescriptorCut", one_column_table().substr(0, 50), Defect::kHeaderPastFile},
    {"TerminatorMissing", one_column_table().substr(0, 64), Defect::kHeaderPastFile},
    {"WrongVersion", with_byte(one_column_table(), 0, 0x04), Defect::kWrongVersion},
    {"VersionZero", with_byte(one_column_table(), 0, 0x00), Defect::kWrongVersion},
    {"HeaderLengthZero", with_byte(one_column_table(), 8, 0), Defect::kHeaderTooShort},
    {"HeaderLengthBelow34", with_byte(one_column_table(), 8, 33), Defect::kHeaderTooShort},
    {"HeaderLongerThanFile", with_byte(with_byte(one_column_table(), 8, 0xFF), 9, 0xFF), Defect::kHeaderPastFile},
    {"HeaderLengthJustPastFile", with_byte(one_column_table(), 8, 72), Defect::kHeaderPastFile},
    {"DescriptorsRunPastHeader", with_byte(one_column_table(), 8, 60), Defect::kDescriptorsRunPast},
    {"NoTerminatorInHeader", with_byte(one_column_table(), 64, 0x20), Defect::kDescriptorsRunPast},
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedTable : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedTable, IsRefusedWithoutAWordAndLeftAsItWas) {
  TempDir dir;
  dir.write("bad.dbf", GetParam().bytes);
  FakeFailures failures;
  Tables tables(failures);
  tables.open_table(dir.path() + "\\bad.dbf");
  EXPECT_EQ(tables.table(Slot::kCurrent), nullptr);
  EXPECT_TRUE(failures.reports.empty());
  EXPECT_EQ(failures.dos_error, 0);
  EXPECT_TRUE(tables.close_all());
  EXPECT_EQ(dir.read("bad.dbf"), GetParam().bytes);
}

// The same files through the layout reader that both stage two and the
// tool open tables with: each gives its own defect.
TEST_P(DamagedTable, GivesItsDefectToTheLayoutReader) {
  TempDir dir;
  dir.write("bad.dbf", GetParam().bytes);
  platform::OpenResult opened = platform::open_file(dir.path() + "\\bad.dbf", platform::OpenMode::kRead);
  ASSERT_TRUE(opened.file.is_open());
  const std::variant<dbf::Layout, dbf::Defect> read = dbf::read_layout(opened.file);
  ASSERT_TRUE(std::holds_alternative<dbf::Defect>(read));
  EXPECT_EQ(std::get<dbf::Defect>(read), GetParam().defect);
}

INSTANTIATE_TEST_SUITE_P(Headers, DamagedTable, testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenTable, TheFixtureItselfOpens) {
  // Guards the damaged cases: each differs from a table that does open.
  for (const std::string& good :
       {one_column_table(), with_byte(one_column_table(), 0, 0x83), one_column_table() + "   9\x1a"}) {
    TempDir dir;
    dir.write("good.dbf", good);
    FakeFailures failures;
    Tables tables(failures);
    tables.open_table(dir.path() + "\\good.dbf");
    const stage2::Table* t = tables.table(Slot::kCurrent);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->columns().size(), 1u);
    EXPECT_EQ(t->columns()[0].name, "NUM");
    EXPECT_EQ(t->record_len(), 4u);
    EXPECT_EQ(std::string(t->record().begin(), t->record().end()), "   7");
  }
}

TEST(OpenTable, RecordsLieAfterTheHeaderLengthTheFileGives) {
  // The header length is taken from the file, not from the column count: a
  // header of 67 bytes (a pad byte after the terminator), and a header of
  // 64 that its one descriptor fills without a terminator.
  struct Case {
    const char* name;
    std::uint32_t header_len;
    std::string header_tail;  // the bytes after the descriptor
  };
  const Case cases[] = {{"pad byte", 67, bytes({0x0D, 0x00, 0x00})}, {"no terminator", 64, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = one_column_table().substr(0, 64);
    f[8] = static_cast<char>(c.header_len);
    f += c.header_tail + "   7" + "\x1a";
    TempDir dir;
    dir.write("t.dbf", f);
    FakeFailures failures;
    Tables tables(failures);
    tables.open_table(dir.path() + "\\t.dbf");
    const stage2::Table* t = tables.table(Slot::kCurrent);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header_len(), c.header_len);
    EXPECT_EQ(std::string(t->record().begin(), t->record().end()), "   7");
    tables.append_blank();
    tables.set_value("NUM", 5);
    EXPECT_TRUE(tables.close_all());
    const std::string after = dir.read("t.dbf");
    ASSERT_EQ(after.size(), c.header_len + 2 * 4 + 1);
    EXPECT_EQ(static_cast<unsigned char>(after[8]), c.header_len);
    EXPECT_EQ(after.substr(c.header_len), std::string("   7   5") + "\x1a");
  }
}

TEST(OpenTable, ACountBeyondTheFileReadsBlanksAndAppendsAfterIt) {
  TempDir dir;
  std::string f = with_byte(one_column_table(), 4, 3);  // says 3 records, holds 1
  f.pop_back();                                         // and record 1 is cut
  f.pop_back();
  dir.write("t.dbf", f);
  FakeFailures failures;
  Tables tables(failures);
  tables.open_table(dir.path() + "\\t.dbf");
  ASSERT_NE(tables.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(std::string(tables.table(Slot::kCurrent)->record().begin(), tables.table(Slot::kCurrent)->record().end()),
            "    ");
  tables.append_blank();
  tables.set_value("NUM", 5);
  EXPECT_TRUE(tables.close_all());
  const std::string after = dir.read("t.dbf");
  ASSERT_EQ(after.size(), 66u + 4 * 4 + 1);
  EXPECT_EQ(le32(after, 4), 4u);
  EXPECT_EQ(after.substr(66 + 12), std::string("   5") + "\x1a");
}

TEST(AppendBlank, WithoutATableReportsDatabaseRequired) {
  FakeFailures failures;
  Tables tables(failures);
  failures.net_error = true;
  tables.append_blank();
  ASSERT_EQ(failures.reports.size(), 1u);
  EXPECT_EQ(failures.reports[0].cls, FailureClass::kNoTable);
  EXPECT_EQ(failures.reports[0].report.info, "database required");
  EXPECT_FALSE(failures.reports[0].net_error);
  EXPECT_TRUE(tables.close_all());
}

// ==== Short writes ====

int g_fail_at = 0;        // the write, counted from 1, that fails; 0: none
bool g_fail_all = false;  // every write fails

ssize_t failing_write(int fd, const void* buf, std::size_t len) {
  if (g_fail_all || (g_fail_at > 0 && --g_fail_at == 0)) {
    errno = ENOSPC;
    return -1;
  }
  return platform::real_syscalls().write(fd, buf, len);
}

class ShortWrites : public testing::Test {
 protected:
  void SetUp() override { platform::syscalls().write = failing_write; }
  void TearDown() override {
    platform::syscalls() = platform::real_syscalls();
    g_fail_at = 0;
    g_fail_all = false;
  }
};

TEST_F(ShortWrites, AShortRecordWriteShowsTheDiskFullPromptAndWorkGoesOn) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  g_fail_at = 1;  // the first batch of records
  constexpr int kRows = 4000;
  for (int i = 1; i <= kRows; ++i) {
    tables.append_blank();
    tables.set_value("FIELD_LEN", i % 1000);
  }
  EXPECT_EQ(failures.disk_full_calls, 1);  // during the appends, once
  tables.close();
  EXPECT_EQ(failures.disk_full_calls, 1);
  EXPECT_TRUE(failures.reports.empty());
  // The header counts every record; the batch that failed is not repeated,
  // the records after it are all there.
  const std::string f = dir.read("temporar.DBF");
  EXPECT_EQ(le32(f, 4), static_cast<std::uint32_t>(kRows));
  ASSERT_EQ(f.size(), 162u + 18 * kRows + 1);
  EXPECT_EQ(f.substr(162, 18), std::string(18, '\0'));
  EXPECT_EQ(f.substr(162 + 18 * (kRows - 1), 18), std::string(12, ' ') + "  0   ");
  EXPECT_EQ(f.substr(162 + 18 * (kRows - 2), 18), std::string(12, ' ') + "999   ");
  EXPECT_FALSE(tables.close_all());
}

TEST_F(ShortWrites, AShortRecordWriteAtCloseEndsWithTheHeaderWritten) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  failures.tables = &tables;
  failures.end_at_disk_full = true;
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.open_table(dir.path() + "\\other", Slot::kSecond);  // missing: skipped
  failures.reports.clear();
  for (int i = 0; i < 3; ++i) tables.append_blank();
  g_fail_at = 1;  // the records; header and marker still go out
  EXPECT_THROW(tables.close(), stage2::ProgramExit);
  EXPECT_EQ(failures.disk_full_calls, 1);
  EXPECT_EQ(failures.quit_calls, 1);
  EXPECT_FALSE(failures.closed_ok);
  const std::string f = dir.read("temporar.DBF");
  EXPECT_EQ(le32(f, 4), 3u);
  EXPECT_EQ(f.size(), 162u + 54 + 1);
  EXPECT_EQ(f.back(), '\x1a');
}

TEST_F(ShortWrites, RecordsThatCouldNotGoOutBeforeAReadAreNotReadAsAHoleNorLost) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  for (int i = 1; i <= 3; ++i) {
    tables.append_blank();
    tables.set_value("FIELD_LEN", i);
  }
  stage2::Table* t = tables.table(Slot::kCurrent);
  ASSERT_NE(t, nullptr);
  g_fail_at = 1;  // records 1 and 2 wait in the buffer; their write fails
  (void)t->read_record(1);
  EXPECT_TRUE(t->read_failed());
  // They stay buffered and go out with the close.
  tables.close();
  EXPECT_EQ(failures.disk_full_calls, 0);
  EXPECT_TRUE(tables.close_all());
  const std::string f = dir.read("temporar.DBF");
  EXPECT_EQ(le32(f, 4), 3u);
  ASSERT_EQ(f.size(), 162u + 3 * 18 + 1);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(f.substr(162 + 18 * static_cast<std::size_t>(i - 1), 18),
              std::string(12, ' ') + "  " + std::to_string(i) + "   ")
        << i;
  }
}

TEST_F(ShortWrites, AShortHeaderWriteIsNotReportedButCloseAllSaysSo) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.append_blank();
  g_fail_at = 2;  // the record goes out, the header does not
  EXPECT_FALSE(tables.close_all());
  EXPECT_EQ(failures.disk_full_calls, 0);
  EXPECT_TRUE(failures.reports.empty());
  EXPECT_EQ(le32(dir.read("temporar.DBF"), 4), 0u);
}

TEST_F(ShortWrites, ACreateWhoseHeaderIsNotWrittenGivesNoValidTable) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  g_fail_all = true;
  tables.create_structure_table(dir.path() + "\\temporar");
  EXPECT_FALSE(tables.close_all());
  g_fail_all = false;
  EXPECT_EQ(dir.read("temporar.DBF"), "");
  tables.open_table(dir.path() + "\\temporar");
  EXPECT_EQ(tables.table(Slot::kCurrent), nullptr);
  EXPECT_TRUE(failures.reports.empty());
  EXPECT_EQ(failures.disk_full_calls, 0);
}

}  // namespace
