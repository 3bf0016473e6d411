// table_create_test.cpp - tables created from the rows of a structure table:
// names, type letters, widths, and the reading of the numeric columns.
#include <gtest/gtest.h>

#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using stage2::Slot;
using stage2::Tables;
using table_test::FakeFailures;
using table_test::le16;
using testing_support::hex;
using testing_support::TempDir;

struct Row {
  const char* name;
  const char* type;
  const char* len;  // stored as text, so that any bytes can stand there
  const char* dec;
};

struct Expected {
  std::string name;  // as in the descriptor, without the NUL bytes
  char type;
  int byte16;
  int byte17;
};

struct CreateCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<Expected> columns;
  unsigned record_len;
};

const CreateCase kCases[] = {
    {"LowerCaseTypeLetter", {{"Viewset", "n", "  2", "  0"}}, {{"VIEWSET", 'N', 2, 0}}, 3},
    {"TwoWordNameGivesTheFirstWord", {{"Help Text", "N", "2", "0"}}, {{"HELP", 'N', 2, 0}}, 3},
    {"TwelveLettersGiveTen", {{"abcdefghijkl", "N", "2  ", "0"}}, {{"ABCDEFGHIJ", 'N', 2, 0}}, 3},
    {"LeadingBlankGivesAnEmptyName", {{" x", "N", "1", "0"}}, {{"", 'N', 1, 0}}, 2},
    {"NameKeepsOtherBytes", {{"a-b_9", "N", "1", "0"}}, {{"A-B_9", 'N', 1, 0}}, 2},
    {"CharacterWidthTakesTheDecimalsAsHighByte", {{"Text", "C", " 44", "  1"}}, {{"TEXT", 'C', 0x2C, 0x01}}, 301},
    {"NumericDecimals", {{"Amount", "N", "8", "2"}}, {{"AMOUNT", 'N', 8, 2}}, 9},
    {"DateLogicalMemoHaveFixedWidths",
     {{"D", "d", "99", "9"}, {"L", "L", "99", "9"}, {"M", "m", "99", "9"}},
     {{"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"M", 'M', 10, 0}},
     20},
    {"OtherTypeGivesAZeroWidthColumn",
     {{"A", "N", "2", "0"}, {"Odd", "X", "5", "0"}, {"B", "N", "3", "0"}},
     {{"A", 'N', 2, 0}, {"ODD", 'U', 0, 0}, {"B", 'N', 3, 0}},
     6},
    {"BlankTypeIsOtherToo", {{"Odd", " ", "5", "0"}}, {{"ODD", 'U', 0, 0}}, 1},
    {"FractionsAreDropped", {{"F", "N", "3.9", "1.5"}}, {{"F", 'N', 3, 1}}, 4},
    {"NoNumberReadsAsZero", {{"Z", "N", "abc", ""}}, {{"Z", 'N', 0, 0}}, 1},
    {"NoRowsGiveNoColumns", {}, {}, 1},
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateFromStructure : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateFromStructure, GivesTheColumnsOfTheRows) {
  const CreateCase& c = GetParam();
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_structure_table(dir.path() + "\\temporar");
  for (const Row& r : c.rows) {
    tables.append_blank();
    tables.set_value("FIELD_NAME", r.name);
    tables.set_value("FIELD_TYPE", r.type);
    tables.set_value("FIELD_LEN", r.len);
    tables.set_value("FIELD_DEC", r.dec);
  }
  tables.close();
  tables.open_table(dir.path() + "\\temporar", Slot::kSecond);
  tables.create_from_structure(dir.path() + "\\made.dbf");
  tables.close(Slot::kSecond);
  tables.close();
  ASSERT_TRUE(failures.reports.empty());

  const std::string f = dir.read("made.dbf");
  const std::size_t header_len = 32 * c.columns.size() + 34;
  ASSERT_EQ(f.size(), header_len + 1);
  EXPECT_EQ(le16(f, 8), header_len);
  EXPECT_EQ(le16(f, 10), c.record_len);
  for (std::size_t i = 0; i < c.columns.size(); ++i) {
    const Expected& e = c.columns[i];
    const std::string d = f.substr(32 + 32 * i, 32);
    EXPECT_EQ(d.substr(0, 11), e.name + std::string(11 - e.name.size(), '\0')) << i;
    EXPECT_EQ(d[11], e.type) << i;
    EXPECT_EQ(static_cast<unsigned char>(d[16]), e.byte16) << i;
    EXPECT_EQ(static_cast<unsigned char>(d[17]), e.byte17) << i;
  }
  EXPECT_EQ(hex(f.substr(header_len - 2)), "0d 00 1a");
  // The structure table stays as it was.
  EXPECT_EQ(dir.read("temporar.DBF").size(), 162 + 18 * c.rows.size() + 1);

  // Opened again, the file gives the same record length.
  tables.open_table(dir.path() + "\\made.dbf");
  ASSERT_NE(tables.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(tables.table(Slot::kCurrent)->record_len(), c.record_len);
  tables.close();
}

INSTANTIATE_TEST_SUITE_P(Rows, CreateFromStructure, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a structure table (its open was skipped) nothing is created and
// the run ends with "database required", so that it does not go on to fill
// a help table that an earlier run left.
TEST(CreateFromStructure, WithoutAStructureTableNothingIsCreated) {
  TempDir dir;
  FakeFailures failures;
  Tables tables(failures);
  tables.create_from_structure(dir.path() + "\\helptext.dbf");
  EXPECT_EQ(tables.table(Slot::kCurrent), nullptr);
  EXPECT_FALSE(dir.exists("helptext.dbf"));
  ASSERT_EQ(failures.reports.size(), 1u);
  EXPECT_EQ(failures.reports[0].cls, stage2::FailureClass::kNoTable);
  EXPECT_EQ(failures.reports[0].report.info, "database required");
}

class CreateTable : public table_test::TablesTest {};

TEST_F(CreateTable, AFailedCreateIsSilentAndLeavesNoTable) {
  tables_.create_structure_table(dir_.path() + "\\missing\\temporar");
  EXPECT_EQ(tables_.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(failures_.dos_error, platform::kPathNotFound);
  EXPECT_TRUE(failures_.reports.empty());
  // The open that follows meets the failure.
  tables_.open_table(dir_.path() + "\\missing\\temporar");
  EXPECT_EQ(failures_.reports.size(), 1u);
}

TEST(ReadNumber, SkipsLeadingSpaceAndTakesTheIntegerPart) {
  const std::pair<const char*, unsigned> kCases[] = {
      {"  2", 2}, {"2  ", 2}, {"2", 2}, {"\t\r\n7", 7}, {"+5", 5},   {"-1", 65535}, {"3.9", 3},
      {"", 0},    {"abc", 0}, {"+", 0}, {"12x4", 12},   {" 44", 44}, {"65537", 1},
  };
  for (const auto& [text, value] : kCases) EXPECT_EQ(dbf::read_number(text), value) << text;
  // At most 64 characters of the number are read.
  EXPECT_EQ(dbf::read_number(std::string(64, '0') + "7"), 0);
}

}  // namespace
