// table_format_test.cpp - the header and field descriptor bytes, encoded and
// parsed in memory: each field checked at its named offset, and the
// descriptor lists that other writers leave (33-byte terminator, pad bytes,
// no terminator) as well as the damaged ones that stage two refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "support/test_support.h"

namespace {

using dbf::Column;
using dbf::Defect;
using dbf::Descriptors;
using dbf::Header;
using testing_support::hex;

using Bytes = std::vector<std::uint8_t>;

std::string hex_of(std::span<const std::uint8_t> b) {
  return hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

bool all_zero(std::span<const std::uint8_t> b) {
  for (std::uint8_t x : b) {
    if (x != 0) return false;
  }
  return true;
}

// ==== Header ====

TEST(HeaderFormat, EachFieldAtItsOffset) {
  Header h;
  h.year = 0x7C;
  h.month = 12;
  h.day = 31;
  h.n_records = 0x01020304;
  h.header_len = 354;
  h.record_len = 33;
  const dbf::HeaderBytes b = dbf::encode_header(h);
  EXPECT_EQ(b[dbf::kHeaderVersion], 0x03);
  EXPECT_EQ(hex_of(std::span(b).subspan(dbf::kHeaderYear, 3)), "7c 0c 1f");
  EXPECT_EQ(hex_of(std::span(b).subspan(dbf::kHeaderRecords, 4)), "04 03 02 01");
  EXPECT_EQ(hex_of(std::span(b).subspan(dbf::kHeaderLength, 2)), "62 01");
  EXPECT_EQ(hex_of(std::span(b).subspan(dbf::kHeaderRecordLen, 2)), "21 00");
  EXPECT_TRUE(all_zero(std::span(b).subspan(12)));
}

TEST(HeaderFormat, ParsesWhatItEncodes) {
  dbf::HeaderBytes b{};
  const int kBytes[] = {0x83, 0x5C, 0x05, 0x0E, 0xFF, 0xFF, 0xFF, 0xFF, 0xA2, 0x00, 0x12, 0x00};
  for (std::size_t i = 0; i < std::size(kBytes); ++i) b[i] = static_cast<std::uint8_t>(kBytes[i]);
  b[20] = 0x55;  // bytes 12 to 31 are not looked at
  const Header h = dbf::parse_header(b);
  EXPECT_EQ(h.version, 0x83);
  EXPECT_EQ(h.year, 0x5C);
  EXPECT_EQ(h.month, 5);
  EXPECT_EQ(h.day, 14);
  EXPECT_EQ(h.n_records, 0xFFFFFFFFu);
  EXPECT_EQ(h.header_len, 162);
  EXPECT_EQ(h.record_len, 18);
  b[20] = 0;
  EXPECT_EQ(dbf::encode_header(h), b);
}

TEST(HeaderFormat, VersionThreeWithOrWithoutTheMemoBit) {
  EXPECT_TRUE(dbf::is_table_version(0x03));
  EXPECT_TRUE(dbf::is_table_version(0x83));
  EXPECT_FALSE(dbf::is_table_version(0x04));
  EXPECT_FALSE(dbf::is_table_version(0x00));
  EXPECT_FALSE(dbf::is_table_version(0x30));
}

TEST(HeaderFormat, ANewTableHeaderIsHeaderDescriptorsAndTerminator) {
  std::vector<Column> columns = {{"VIEWSET", 'N', 2, 0, 0}, {"TEXT", 'C', 300, 0, 0}};
  EXPECT_EQ(dbf::lay_out(columns), 303u);
  Header h;
  h.header_len = static_cast<std::uint16_t>(dbf::header_len_for(columns.size()));
  h.record_len = 303;
  const Bytes b = dbf::encode_table_header(h, columns);
  ASSERT_EQ(b.size(), 32u * 2 + 34);
  EXPECT_EQ(hex_of(std::span(b).subspan(0, 12)), "03 00 00 00 00 00 00 00 62 00 2f 01");
  EXPECT_EQ(hex_of(std::span(b).subspan(32, 8)), "56 49 45 57 53 45 54 00");  // VIEWSET
  EXPECT_EQ(hex_of(std::span(b).subspan(64, 4)), "54 45 58 54");              // TEXT
  EXPECT_EQ(hex_of(std::span(b).subspan(96)), "0d 00");
}

// ==== Field descriptors ====

struct EncodeCase {
  const char* name;
  const char* column_name;
  char column_type;
  unsigned width;
  unsigned decimals;
  const char* name_bytes;  // the 11 name bytes, NULs after these
  char type;
  int byte16;
  int byte17;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class DescriptorEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(DescriptorEncoding, PutsEachFieldAtItsOffset) {
  const EncodeCase& c = GetParam();
  const Column column{c.column_name, c.column_type, static_cast<std::uint16_t>(c.width),
                      static_cast<std::uint16_t>(c.decimals), 1};
  const dbf::DescriptorBytes d = dbf::encode_descriptor(column);
  std::string name_bytes = c.name_bytes;
  name_bytes.resize(dbf::kDescNameSize, '\0');
  EXPECT_EQ(std::string(d.begin() + dbf::kDescName, d.begin() + dbf::kDescName + dbf::kDescNameSize), name_bytes);
  EXPECT_EQ(d[dbf::kDescType], c.type);
  EXPECT_TRUE(all_zero(std::span(d).subspan(12, 4)));
  EXPECT_EQ(d[dbf::kDescWidth], c.byte16);
  EXPECT_EQ(d[dbf::kDescDecimals], c.byte17);
  EXPECT_TRUE(all_zero(std::span(d).subspan(18)));
}

const EncodeCase kEncodeCases[] = {
    {"Numeric", "HELPTEXTP", 'N', 7, 0, "HELPTEXTP", 'N', 7, 0},
    {"NumericDecimals", "AMOUNT", 'N', 8, 2, "AMOUNT", 'N', 8, 2},
    {"CharacterWidthHighByte", "TEXT", 'C', 300, 5, "TEXT", 'C', 0x2C, 0x01},
    {"DateKeepsNoDecimals", "D", 'D', 8, 3, "D", 'D', 8, 0},
    {"NameOfTenKeepsByteTenNul", "MAXLINELEN", 'N', 3, 0, "MAXLINELEN", 'N', 3, 0},
    {"LongerNameIsCut", "ABCDEFGHIJKL", 'N', 1, 0, "ABCDEFGHIJ", 'N', 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Columns, DescriptorEncoding, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A descriptor slot: 11 name bytes, the type, width and decimals bytes.
dbf::DescriptorBytes slot(std::string_view name, char type, int byte16, int byte17) {
  dbf::DescriptorBytes d{};
  for (std::size_t i = 0; i < name.size() && i < dbf::kDescNameSize; ++i) {
    d[i] = static_cast<std::uint8_t>(name[i]);
  }
  d[dbf::kDescType] = static_cast<std::uint8_t>(type);
  d[dbf::kDescWidth] = static_cast<std::uint8_t>(byte16);
  d[dbf::kDescDecimals] = static_cast<std::uint8_t>(byte17);
  return d;
}

struct ParseCase {
  const char* name;
  dbf::DescriptorBytes slot;
  std::string column_name;
  char type;
  unsigned width;
  unsigned decimals;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class DescriptorParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(DescriptorParsing, GivesTheColumn) {
  const ParseCase& c = GetParam();
  const Column col = dbf::parse_descriptor(c.slot);
  EXPECT_EQ(col.name, c.column_name);
  EXPECT_EQ(col.type, c.type);
  EXPECT_EQ(col.width, c.width);
  EXPECT_EQ(col.decimals, c.decimals);
}

const ParseCase kParseCases[] = {
    {"Numeric", slot("VIEWSET", 'N', 2, 0), "VIEWSET", 'N', 2, 0},
    {"NumericDecimals", slot("AMOUNT", 'N', 8, 2), "AMOUNT", 'N', 8, 2},
    {"CharacterWidthOfTwoBytes", slot("TEXT", 'C', 0xFF, 0xFF), "TEXT", 'C', 65535, 0},
    {"LogicalIgnoresByte17", slot("L", 'L', 1, 9), "L", 'L', 1, 0},
    {"OtherLetterIsAZeroWidthU", slot("ODD", 'X', 5, 1), "ODD", 'U', 0, 0},
    {"LowerCaseTypeIsOther", slot("n", 'n', 5, 1), "N", 'U', 0, 0},
    {"NameUpperCased", slot("viewSet", 'N', 2, 0), "VIEWSET", 'N', 2, 0},
    {"LeadingBlanksTabsAndLineFeedsSkipped", slot(" \t\nNAME", 'N', 2, 0), "NAME", 'N', 2, 0},
    {"NameEndsAtABlank", slot("AB CD", 'N', 2, 0), "AB", 'N', 2, 0},
    {"BlankPaddedName", slot("NAME       ", 'N', 2, 0), "NAME", 'N', 2, 0},
    {"NameOfElevenBytesGivesTen", slot("ABCDEFGHIJK", 'N', 2, 0), "ABCDEFGHIJ", 'N', 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Slots, DescriptorParsing, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ==== Descriptor lists ====

// The header bytes after the first 32: the slots, then `tail`.
Bytes after_header(std::initializer_list<dbf::DescriptorBytes> slots, std::initializer_list<int> tail) {
  Bytes b;
  for (const auto& s : slots) b.insert(b.end(), s.begin(), s.end());
  for (int x : tail) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

TEST(DescriptorList, LaysOutTheColumnsUpToTheTerminator) {
  const Bytes b = after_header({slot("A", 'N', 2, 0), slot("B", 'C', 44, 1), slot("C", 'X', 7, 0)}, {0x0D, 0x00});
  const Descriptors d = dbf::parse_descriptors(b);
  ASSERT_EQ(d.columns.size(), 3u);
  EXPECT_EQ(d.columns[0].offset, 1u);
  EXPECT_EQ(d.columns[1].offset, 3u);
  EXPECT_EQ(d.columns[2].offset, 303u);
  EXPECT_EQ(d.record_len, 303u);
  EXPECT_TRUE(d.terminated);
  EXPECT_FALSE(d.runs_past);
  EXPECT_FALSE(dbf::descriptors_defect(d));
}

struct ListCase {
  const char* name;
  Bytes bytes;
  std::size_t n_columns;
  bool terminated;
  bool runs_past;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class DescriptorLists : public testing::TestWithParam<ListCase> {};

TEST_P(DescriptorLists, ReportWhatTheyHold) {
  const ListCase& c = GetParam();
  const Descriptors d = dbf::parse_descriptors(c.bytes);
  EXPECT_EQ(d.columns.size(), c.n_columns);
  EXPECT_EQ(d.terminated, c.terminated);
  EXPECT_EQ(d.runs_past, c.runs_past);
  // Stage two refuses only a descriptor cut by the header's end.
  EXPECT_EQ(dbf::descriptors_defect(d).has_value(), c.runs_past);
}

const ListCase kLists[] = {
    {"TerminatorAndNul", after_header({slot("A", 'N', 2, 0)}, {0x0D, 0x00}), 1, true, false},
    {"TerminatorWithoutNul", after_header({slot("A", 'N', 2, 0)}, {0x0D}), 1, true, false},
    {"PadBytesAfterTheTerminator", after_header({slot("A", 'N', 2, 0)}, {0x0D, 0x00, 0x20, 0x20}), 1, true, false},
    {"FilledExactlyWithoutTerminator", after_header({slot("A", 'N', 2, 0), slot("B", 'N', 2, 0)}, {}), 2, false, false},
    {"NoColumns", after_header({}, {0x0D, 0x00}), 0, true, false},
    {"LastSlotCut", after_header({slot("A", 'N', 2, 0)}, {0x41, 0x42, 0x00}), 1, false, true},
    {"CutSlotBeforeAnyColumn", after_header({}, {0x41, 0x00}), 0, false, true},
};

INSTANTIATE_TEST_SUITE_P(Headers, DescriptorLists, testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// ==== What stage two opens ====

struct HeaderDefectCase {
  const char* name;
  int version;
  int header_len;
  std::uint64_t file_size;
  std::optional<Defect> defect;
};

void PrintTo(const HeaderDefectCase& c, std::ostream* os) { *os << c.name; }

class HeaderDefects : public testing::TestWithParam<HeaderDefectCase> {};

TEST_P(HeaderDefects, AreFoundInThisOrder) {
  const HeaderDefectCase& c = GetParam();
  Header h;
  h.version = static_cast<std::uint8_t>(c.version);
  h.header_len = static_cast<std::uint16_t>(c.header_len);
  EXPECT_EQ(dbf::header_defect(h, c.file_size), c.defect);
}

const HeaderDefectCase kHeaderDefects[] = {
    {"Valid", 0x03, 354, 355, std::nullopt},
    {"MemoVersionIsValid", 0x83, 66, 66, std::nullopt},
    {"ShortestHeader", 0x03, 34, 34, std::nullopt},
    {"WrongVersionFirst", 0x04, 0, 0, Defect::kWrongVersion},
    {"HeaderBelow34", 0x03, 33, 355, Defect::kHeaderTooShort},
    {"HeaderLengthZero", 0x03, 0, 355, Defect::kHeaderTooShort},
    {"HeaderPastTheFile", 0x03, 354, 353, Defect::kHeaderPastFile},
};

INSTANTIATE_TEST_SUITE_P(Headers, HeaderDefects, testing::ValuesIn(kHeaderDefects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderFormat, YearByteOfADate) {
  EXPECT_EQ(dbf::year_byte(1992), 0x5C);
  EXPECT_EQ(dbf::year_byte(1999), 0x63);
  EXPECT_EQ(dbf::year_byte(2000), 0x64);
  EXPECT_EQ(dbf::year_byte(2024), 0x7C);
  EXPECT_EQ(dbf::year_byte(2026), 0x7E);
}

}  // namespace
