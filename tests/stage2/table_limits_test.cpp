// table_limits_test.cpp - no table, however damaged, makes stage two take
// more memory at once than a header can honestly describe: a record image is
// at most 65,535 bytes. Every allocation of this test program passes a
// counting operator new, which records the largest single request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "dbf/format.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

std::size_t g_largest = 0;

}  // namespace

// Kept out of line: inlined, g++ takes the free() in the delete for a
// mismatch with the new it was paired with.
[[gnu::noinline]] void* operator new(std::size_t n) {
  if (n > g_largest) g_largest = n;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using stage2::Slot;
using stage2::Tables;
using table_test::FakeFailures;
using testing_support::TempDir;

constexpr std::size_t kLimit = 64u * 1024 * 1024;

// A table file of n columns with the given descriptors and records, as
// another program (or damage) could leave it.
std::string table_file(const std::vector<dbf::Column>& columns, std::uint32_t n_records, const std::string& records) {
  dbf::Header h;
  h.n_records = n_records;
  h.header_len = static_cast<std::uint16_t>(dbf::header_len_for(columns.size()));
  const std::vector<std::uint8_t> b = dbf::encode_table_header(h, columns);
  return std::string(b.begin(), b.end()) + records + "\x1a";
}

std::vector<dbf::Column> wide_columns(std::size_t n) {
  return std::vector<dbf::Column>(n, dbf::Column{"WIDE", 'C', 0xFFFF, 0, 0});
}

class TableLimits : public table_test::TablesTest {};

TEST_F(TableLimits, AHeaderOfManyWideColumnsIsNotAValidTable) {
  // 2,046 descriptors of 65,535 bytes fill the longest header: a record of
  // about 134 MB that the header's own record length cannot describe.
  dir_.write("bad.dbf", table_file(wide_columns(2046), 1, std::string(1000, ' ')));
  g_largest = 0;
  tables_.open_table(dir_.path() + "\\bad.dbf");
  EXPECT_LT(g_largest, kLimit);
  EXPECT_EQ(tables_.table(Slot::kCurrent), nullptr);
  EXPECT_TRUE(failures_.reports.empty());
  EXPECT_TRUE(tables_.close_all());
}

TEST_F(TableLimits, ARecordOfExactly65535BytesOpens) {
  dir_.write("t.dbf", table_file({{"A", 'C', 0xFFFE, 0, 0}}, 0, ""));
  tables_.open_table(dir_.path() + "\\t.dbf");
  ASSERT_NE(tables_.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(tables_.table(Slot::kCurrent)->record_len(), 0xFFFFu);
  EXPECT_TRUE(tables_.close_all());
  dir_.write("t.dbf", table_file({{"A", 'C', 0xFFFF, 0, 0}}, 0, ""));
  tables_.open_table(dir_.path() + "\\t.dbf");
  EXPECT_EQ(tables_.table(Slot::kCurrent), nullptr);
}

// A structure table of `rows` rows, each giving the column of that type
// and the FIELD_LEN and FIELD_DEC texts, written as a file.
std::string structure_file(std::uint32_t rows, const std::string& type, const std::string& len,
                           const std::string& dec) {
  std::string row = " ROW       " + type + len + dec;
  std::string records;
  records.reserve(row.size() * rows);
  for (std::uint32_t i = 0; i < rows; ++i) records += row;
  return table_file(dbf::structure_columns(), rows, records);
}

struct CreateCase {
  const char* name;
  std::uint32_t rows;
  const char* type;
  const char* len;
  const char* dec;
  bool created;
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateWithinLimits : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateWithinLimits, OnlyWhatAHeaderCanDescribeIsCreated) {
  const CreateCase& c = GetParam();
  TempDir dir;
  dir.write("temporar.dbf", structure_file(c.rows, c.type, c.len, c.dec));
  FakeFailures failures;
  Tables tables(failures);
  tables.open_table(dir.path() + "\\temporar.dbf", Slot::kSecond);
  ASSERT_NE(tables.table(Slot::kSecond), nullptr);
  g_largest = 0;
  tables.create_from_structure(dir.path() + "\\made.dbf");
  EXPECT_LT(g_largest, kLimit);
  EXPECT_EQ(tables.table(Slot::kCurrent) != nullptr, c.created);
  EXPECT_EQ(dir.exists("made.dbf"), c.created);
  EXPECT_TRUE(failures.reports.empty());
  EXPECT_TRUE(tables.close_all());
  if (c.created) {
    tables.open_table(dir.path() + "\\made.dbf");
    EXPECT_NE(tables.table(Slot::kCurrent), nullptr);
  }
}

const CreateCase kCreates[] = {
    // 65,535 rows of "C" 65,535 (255 + 256 * 255): a record of about 4 GB.
    {"EveryRowAsWideAsCanBe", 65535, "C", "255", "255", false},
    {"TwoWideColumnsPassTheRecordLength", 2, "C", "255", "255", false},
    {"ARecordOf65535Bytes", 2, "C", "255", "127", true},  // 1 + 2 * 32,767
    {"MoreColumnsThanAHeaderHolds", 2047, "N", "  1", "  0", false},
    {"AsManyColumnsAsAHeaderHolds", 2046, "N", "  1", "  0", true},
};

INSTANTIATE_TEST_SUITE_P(Rows, CreateWithinLimits, testing::ValuesIn(kCreates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableLimits, AnOpenThatRefusesACreateDropsTheRecordsOfTheFileLeftThere) {
  // The table that a refused create leaves in place is an earlier one: as
  // after any failed create, the run does not add to it.
  dir_.write("temporar.dbf", structure_file(2, "C", "255", "255"));
  dir_.write("made.dbf", table_file({{"A", 'N', 2, 0, 0}}, 1, " 12"));
  tables_.open_table(dir_.path() + "\\temporar.dbf", Slot::kSecond);
  tables_.create_from_structure(dir_.path() + "\\made.dbf");
  tables_.close(Slot::kSecond);
  EXPECT_EQ(tables_.table(Slot::kCurrent), nullptr);
  tables_.open_table(dir_.path() + "\\made.dbf");
  ASSERT_NE(tables_.table(Slot::kCurrent), nullptr);
  EXPECT_EQ(tables_.table(Slot::kCurrent)->n_records(), 0u);
}

}  // namespace
