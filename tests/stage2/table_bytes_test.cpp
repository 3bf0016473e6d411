// table_bytes_test.cpp - the exact bytes of the structure table and the help
// table, the header date, and when the header and the records reach the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using stage2::Slot;
using stage2::Tables;
using table_test::bytes;
using table_test::FakeFailures;
using table_test::FixedDate;
using table_test::le16;
using table_test::le32;
using testing_support::hex;
using testing_support::TempDir;

constexpr platform::Date kNewYearsEve{2024, 12, 31};

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// Today's date bytes from the C library: tm_year counts from 1900.
std::string today_bytes() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return bytes({tm.tm_year, tm.tm_mon + 1, tm.tm_mday});
}

class TableBytes : public table_test::TablesTest {};

TEST_F(TableBytes, EmptyHelpTableIs355Bytes) {
  FixedDate date(kNewYearsEve);
  table_test::build_help_table(tables_, dir_.path());
  tables_.close();
  const std::string f = dir_.read("helptext.dbf");
  ASSERT_EQ(f.size(), 355u);
  EXPECT_EQ(hex(f.substr(0, 32)), hex(bytes({0x03, 0x7C, 0x0C, 0x1F, 0, 0, 0, 0, 0x62, 0x01, 0x21, 0x00}) + zeros(20)));
  EXPECT_EQ(hex(f.substr(0x20, 32)),
            hex(std::string("VIEWSET") + zeros(4) + "N" + zeros(4) + bytes({0x02, 0x00}) + zeros(14)));
  // Every descriptor: name in upper case NUL-filled, "N", width, no decimals.
  for (std::size_t i = 0; i < 10; ++i) {
    const std::string d = f.substr(32 + 32 * i, 32);
    std::string name(table_test::kHelpColumns[i].name);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(d.substr(0, 11), name + zeros(11 - name.size())) << i;
    EXPECT_EQ(d[11], 'N') << i;
    EXPECT_EQ(static_cast<std::size_t>(d[16]), table_test::kHelpColumns[i].width) << i;
    EXPECT_EQ(d.substr(17), zeros(15)) << i;
  }
  EXPECT_EQ(hex(f.substr(0x160)), "0d 00 1a");
  EXPECT_TRUE(failures_.reports.empty());
  EXPECT_TRUE(tables_.close_all());
}

TEST_F(TableBytes, StructureTableWithTenRowsIs343Bytes) {
  FixedDate date(kNewYearsEve);
  table_test::write_structure_table(tables_, dir_.path() + "\\temporar");
  const std::string f = dir_.read("temporar.DBF");
  ASSERT_EQ(f.size(), 343u);
  EXPECT_EQ(hex(f.substr(0, 32)),
            hex(bytes({0x03, 0x7C, 0x0C, 0x1F, 10, 0, 0, 0, 0xA2, 0x00, 0x12, 0x00}) + zeros(20)));
  const std::string kDescriptors[] = {
      std::string("FIELD_NAME") + zeros(1) + "C" + zeros(4) + bytes({10, 0}) + zeros(14),
      std::string("FIELD_TYPE") + zeros(1) + "C" + zeros(4) + bytes({1, 0}) + zeros(14),
      std::string("FIELD_LEN") + zeros(2) + "N" + zeros(4) + bytes({3, 0}) + zeros(14),
      std::string("FIELD_DEC") + zeros(2) + "N" + zeros(4) + bytes({3, 0}) + zeros(14),
  };
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hex(f.substr(32 + 32 * i, 32)), hex(kDescriptors[i])) << i;
  EXPECT_EQ(hex(f.substr(160, 2)), "0d 00");
  const char* kRows[] = {
      " Viewset   N  2  0", " Window    N  4  0", " Field     N  3  0", " LeftUpRow N  2  0", " LeftUpCol N  2  0",
      " RightDnRowN  2  0", " RightDnColN  2  0", " HelpTextP N  7  0", " HelpTextL N  5  0", " MaxLineLenN  3  0",
  };
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(f.substr(162 + 18 * i, 18), kRows[i]) << i;
  EXPECT_EQ(f[342], '\x1a');
}

TEST_F(TableBytes, HelpTableWithThreeRecordsIs454Bytes) {
  FixedDate date(kNewYearsEve);
  table_test::build_help_table(tables_, dir_.path());
  for (int r = 1; r <= 3; ++r) {
    tables_.append_blank();
    tables_.set_value("Viewset", r);
    tables_.set_value("HELPTEXTP", -12 * r);
  }
  tables_.close();
  const std::string f = dir_.read("helptext.dbf");
  ASSERT_EQ(f.size(), 454u);
  EXPECT_EQ(le32(f, 4), 3u);
  EXPECT_EQ(le16(f, 8), 354u);
  EXPECT_EQ(le16(f, 10), 33u);
  // Set column value right-aligns the digits, "-" directly before them.
  EXPECT_EQ(f.substr(354 + 33, 33), "  2" + std::string(15, ' ') + "    -24" + std::string(8, ' '));
  EXPECT_EQ(f[453], '\x1a');
}

struct DateCase {
  const char* name;
  platform::Date date;
  std::string bytes;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class TableDate : public testing::TestWithParam<DateCase> {};

TEST_P(TableDate, HeaderCarriesTheDateOfItsLastWrite) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  {
    // Created on another day: the close after a change rewrites the date.
    FixedDate created({1992, 5, 14});
    tables.create_structure_table(dir.path() + "\\t");
    EXPECT_EQ(hex(dir.read("t.DBF").substr(1, 3)), "5c 05 0e");
  }
  FixedDate date(GetParam().date);
  tables.append_blank();
  tables.close();
  EXPECT_EQ(hex(dir.read("t.DBF").substr(1, 3)), hex(GetParam().bytes));
}

const DateCase kDates[] = {
    {"NewYearsEve2024", {2024, 12, 31}, bytes({0x7C, 0x0C, 0x1F})},
    {"NewYearsDay2000", {2000, 1, 1}, bytes({0x64, 0x01, 0x01})},
    {"LastDayOf1999", {1999, 12, 31}, bytes({0x63, 0x0C, 0x1F})},
};

INSTANTIATE_TEST_SUITE_P(Dates, TableDate, testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.name); });

// The system clock, as the programs run: the year byte is this year less
// 1900, the same as the C library's tm_year.
class TableDateToday : public table_test::TablesTest {};

TEST_F(TableDateToday, IsTheYearLess1900WithMonthAndDay) {
  const std::string before = today_bytes();
  tables_.create_structure_table(dir_.path() + "\\t");
  tables_.append_blank();
  tables_.close();
  const std::string after = today_bytes();
  const std::string got = dir_.read("t.DBF").substr(1, 3);
  EXPECT_TRUE(got == before || got == after) << hex(got) << " for " << hex(before);
  EXPECT_GE(static_cast<unsigned char>(got[0]), 124u);  // 2024 or later
}

class TableWrites : public table_test::TablesTest {};

TEST_F(TableWrites, ATableOnlyReadIsClosedWithoutAnyWrite) {
  {
    FixedDate date({2000, 1, 1});
    table_test::build_help_table(tables_, dir_.path());
    tables_.append_blank();
    tables_.close();
  }
  const std::string before = dir_.read("helptext.dbf");
  FixedDate later(kNewYearsEve);
  tables_.open_table(dir_.path() + "\\HELPTEXT.DBF");
  ASSERT_NE(tables_.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(tables_.table(Slot::kCurrent)->n_records(), 1u);
  tables_.close();
  EXPECT_EQ(dir_.read("helptext.dbf"), before);
}

TEST_F(TableWrites, RecordsAndHeaderReachTheFileOnlyAtClose) {
  FixedDate date(kNewYearsEve);
  table_test::build_help_table(tables_, dir_.path());
  tables_.append_blank();
  tables_.set_value("WINDOW", 7);
  tables_.append_blank();
  // Neither record nor the new count is on disk yet: the header still says 0
  // and nothing follows it.
  const std::string during = dir_.read("helptext.dbf");
  EXPECT_EQ(le32(during, 4), 0u);
  EXPECT_LE(during.size(), 355u);
  tables_.close();
  const std::string f = dir_.read("helptext.dbf");
  ASSERT_EQ(f.size(), 355u + 66u);
  EXPECT_EQ(le32(f, 4), 2u);
  EXPECT_EQ(f.substr(354, 33), std::string(3, ' ') + "   7" + std::string(26, ' '));
  EXPECT_EQ(f.substr(387, 33), std::string(33, ' '));
}

TEST_F(TableWrites, SetValueOnAnOpenedTableRewritesThatRecord) {
  FixedDate date(kNewYearsEve);
  table_test::build_help_table(tables_, dir_.path());
  tables_.append_blank();
  tables_.append_blank();
  tables_.close();
  tables_.open_table(dir_.path() + "\\helptext.dbf");
  tables_.set_value("FIELD", 9);  // record 1, the current one after the open
  tables_.close();
  const std::string f = dir_.read("helptext.dbf");
  ASSERT_EQ(f.size(), 355u + 66u);
  EXPECT_EQ(f.substr(354, 33), std::string(7, ' ') + "  9" + std::string(23, ' '));
  EXPECT_EQ(f.substr(387, 33), std::string(33, ' '));
}

TEST_F(TableWrites, CreatingOverATableReplacesIt) {
  FixedDate date(kNewYearsEve);
  table_test::build_help_table(tables_, dir_.path());
  for (int i = 0; i < 5; ++i) tables_.append_blank();
  tables_.close();
  ASSERT_EQ(dir_.read("helptext.dbf").size(), 355u + 5 * 33u);
  table_test::build_help_table(tables_, dir_.path());
  tables_.close();
  EXPECT_EQ(dir_.read("helptext.dbf").size(), 355u);
}

TEST(TableValues, TooWideANumberFillsAsterisksThenReportsOverflow) {
  FixedDate date(kNewYearsEve);
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.append_blank();
  tables.set_value("FIELD_LEN", 999);
  EXPECT_TRUE(failures.reports.empty());
  tables.set_value("FIELD_LEN", 1000);
  ASSERT_EQ(failures.reports.size(), 1u);
  EXPECT_EQ(failures.reports[0].cls, stage2::FailureClass::kNumericOverflow);
  EXPECT_EQ(failures.reports[0].report.info, "field numeric overflow");
  EXPECT_EQ(failures.reports[0].report.name, "TAVRELH2");
  EXPECT_FALSE(failures.reports[0].report.subject.has_value());
  // The asterisks are in the record image when the dispatch is called.
  EXPECT_EQ(std::string(tables.table(Slot::kCurrent)->record().begin() + 12,
                        tables.table(Slot::kCurrent)->record().begin() + 15),
            "***");
  tables.set_value("FIELD_DEC", -99);
  EXPECT_EQ(failures.reports.size(), 1u);
  tables.set_value("FIELD_DEC", -100);
  EXPECT_EQ(failures.reports.size(), 2u);
  tables.close();
  EXPECT_EQ(dir.read("temporar.DBF").substr(162, 18), std::string(12, ' ') + "******");
}

struct FormatCase {
  long long value;
  unsigned width;
  unsigned decimals;
  const char* text;  // nullptr: does not fit
};

TEST(TableValues, IntegersAreRightAlignedWithTheirDecimals) {
  const FormatCase kCases[] = {
      {2, 3, 0, "  2"},
      {0, 3, 0, "  0"},
      {-5, 2, 0, "-5"},
      {-10, 2, 0, nullptr},
      {123, 3, 0, "123"},
      {1000, 3, 0, nullptr},
      {7, 5, 2, " 7.00"},
      {17, 5, 2, "17.00"},
      {170, 5, 2, nullptr},
      {1, 0, 0, nullptr},
      {-9223372036854775807LL - 1, 20, 0, "-9223372036854775808"},
  };
  for (const FormatCase& c : kCases) {
    const std::optional<std::string> got = dbf::format_integer(c.value, c.width, c.decimals);
    if (c.text == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.value;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.text) << c.value;
    }
  }
}

TEST(TableValues, TextIsLeftAlignedAndCut) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.append_blank();
  tables.set_value("field_name", "ABCDEFGHIJKLMN");
  tables.set_value("FIELD_TYPE", "");
  tables.set_value("NO_SUCH", "x");  // a column the table lacks: nothing changes
  tables.append_blank();
  tables.set_value("FIELD_NAME", "ab");
  tables.close();
  const std::string f = dir.read("temporar.DBF");
  EXPECT_EQ(f.substr(162, 36), " ABCDEFGHIJ" + std::string(7, ' ') + " ab" + std::string(15, ' '));
}

TEST(TableNames, DbfIsAddedOnlyWithoutAnExtensionAndLongNamesAreKeptWhole) {
  EXPECT_EQ(stage2::table_file_name("SHOP\\temporar"), "SHOP\\temporar.DBF");
  EXPECT_EQ(stage2::table_file_name("SHOP\\helptext.dbf"), "SHOP\\helptext.dbf");
  EXPECT_EQ(stage2::table_file_name("..\\SHOP\\temporar"), "..\\SHOP\\temporar.DBF");
  EXPECT_EQ(stage2::table_file_name("a.b\\temporar"), "a.b\\temporar.DBF");
  EXPECT_EQ(stage2::table_file_name("\\temporar"), "\\temporar.DBF");
  const std::string dir(60, 'd');
  EXPECT_EQ(stage2::table_file_name(dir + "\\x"), dir + "\\x.DBF");
  EXPECT_EQ(stage2::table_file_name(std::string(70, 'n') + ".dbf"), std::string(70, 'n') + ".dbf");
}

TEST(TableNames, CreatedWithoutExtensionErasedWithLowerCaseIsOneFile) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  dir.make_dir("SHOP");
  const std::string shop = dir.path() + "\\SHOP";
  tables.create_structure_table(shop + "\\temporar");
  tables.close();
  EXPECT_EQ(dir.list("SHOP"), std::vector<std::string>{"temporar.DBF"});
  tables.open_table(shop + "\\temporar.dbf");
  EXPECT_NE(tables.table(Slot::kCurrent), nullptr);
  tables.close();
  EXPECT_EQ(platform::erase_file(shop + "\\temporar.dbf"), 0);
  EXPECT_TRUE(dir.list("SHOP").empty());
  EXPECT_TRUE(failures.reports.empty());
}

}  // namespace
