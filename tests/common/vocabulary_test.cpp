// vocabulary_test.cpp - the help library's shared rules in common/: the
// application name, the help key, caret notation, the library's paths and
// the index line, written and split.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/application_name.h"
#include "common/caret.h"
#include "common/help_columns.h"
#include "common/help_key.h"
#include "common/index_line.h"
#include "common/library_files.h"
#include "support/test_support.h"
#include "tool/check/checks.h"

namespace {

using common::NameFault;

TEST(ApplicationName, OnlyTheLastComponentCounts) {
  for (const char* good : {"SHOP", "./SHOP", "../help/SHOP", "..\\SHOP", "v1.2/SHOP", "a.b\\c.d/SHOP", "/srv/SHOP"}) {
    EXPECT_EQ(common::application_name_fault(good), NameFault::kNone) << good;
  }
  for (const char* dotted : {"SHOP.HLP", "sub/SHOP.", ".", "..", "sub/.", "a\\..", ".SHOP"}) {
    EXPECT_EQ(common::application_name_fault(dotted), NameFault::kDot) << dotted;
  }
  for (const char* empty : {"", "sub/", "sub\\", "/", "v1.2/"}) {
    EXPECT_EQ(common::application_name_fault(empty), NameFault::kEmpty) << empty;
  }
}

// Where paths have drive letters, a drive alone or its root is refused;
// elsewhere "C:" is a directory like any other.
TEST(ApplicationName, ADriveOrItsRootWhereThereAreDrives) {
  struct Case {
    const char* name;
    NameFault with_drives;
    NameFault without;
  };
  const Case cases[] = {
      {"C:", NameFault::kDriveRoot, NameFault::kNone},      {"z:", NameFault::kDriveRoot, NameFault::kNone},
      {"C:\\", NameFault::kDriveRoot, NameFault::kEmpty},   {"D:/", NameFault::kDriveRoot, NameFault::kEmpty},
      {"C:\\\\", NameFault::kEmpty, NameFault::kEmpty},     {"C:.", NameFault::kDot, NameFault::kDot},
      {"C:SHOP", NameFault::kNone, NameFault::kNone},       {"C:\\SHOP", NameFault::kNone, NameFault::kNone},
      {"D:/help/SHOP", NameFault::kNone, NameFault::kNone}, {"CD:", NameFault::kNone, NameFault::kNone},
      {"1:", NameFault::kNone, NameFault::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::application_name_fault(c.name, true), c.with_drives) << c.name;
    EXPECT_EQ(common::application_name_fault(c.name, false), c.without) << c.name;
  }
}

TEST(HelpKey, ThreeUnsignedNumbersOfTwoFourAndThreeDigits) {
  // Every length from 5 to 11 bytes, and the commas at each place they may stand.
  for (const char* good : {"1,2,3", "99,9999,999", "0,0,0", "01,0001,001", "1,12,3", "12,3,45", "1,1234,1", "12,1234,1",
                           "12,123,12", "1,1234,123", "12,1,123"}) {
    EXPECT_TRUE(common::is_help_key(good)) << good;
  }
  for (const char* bad :
       {"",         "1,2",          "1,2,3,",       ",1,2,3",   "1,2,3,4",      "100,1,1",   "1,10000,1",
        "1,1,1000", "+1,2,3",       "-1,2,3",       "1 ,2,3",   "a,b,c",        "1,2,3\xb0", "\xb1,2,3",
        "1\2542,3", "12,3456,7890", "99,9999,9990", "1,2,3456", "1,1,12345678", "1,2,3\x01", "1,,2,3",
        "1,2,,3"}) {
    EXPECT_FALSE(common::is_help_key(bad)) << bad;
  }
  const auto key = common::parse_help_key("07,0120,999");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->viewset, 7);
  EXPECT_EQ(key->window, 120);
  EXPECT_EQ(key->field, 999);
}

// The key is looked for eight bytes a step: a blank or TAB on either side
// of a step's edge, in the last, short step, or none at all; bytes past the
// line's end never count, and a NUL byte does not end the key.
TEST(HelpKey, KeyLineIsTheLineUpToItsFirstBlankOrTab) {
  struct Case {
    std::string_view line;
    std::string_view key;
  };
  const Case cases[] = {
      {"", ""},
      {"1,2,3", "1,2,3"},
      {" 1,2,3", ""},
      {"\t1,2,3", ""},
      {"1,2,3 Customer", "1,2,3"},
      {"1,2,3\tCustomer name", "1,2,3"},
      {"1234567 x", "1234567"},
      {"12345678 x", "12345678"},
      {"123456789 x", "123456789"},
      {"123456789012345\tx", "123456789012345"},
      {"1234567890123456 x", "1234567890123456"},
      {"12345678901234567890", "12345678901234567890"},
      {std::string_view("1,2\0,3 x", 8), std::string_view("1,2\0,3", 6)},
      {std::string_view("1,2,3 x").substr(0, 5), "1,2,3"},
      {std::string_view("12345678 x").substr(0, 8), "12345678"},
      {std::string_view("123456789012 x").substr(0, 12), "123456789012"},
  };
  for (const Case& c : cases) EXPECT_EQ(common::key_of_line(c.line), c.key) << common::caret_notation(c.line);
  // A line that may be read on past its end, as a text reader's.
  const std::string padded = "1,2,3 x" + std::string(16, ' ');
  EXPECT_EQ(common::key_of_line(std::string_view(padded).substr(0, 5), true), "1,2,3");
  EXPECT_EQ(common::key_of_line(std::string_view(padded).substr(0, 7), true), "1,2,3");
  EXPECT_EQ(common::key_of_line(std::string_view(padded).substr(0, 3), true), "1,2");
  EXPECT_EQ(common::key_line_title(" \t Customer name "), "Customer name ");
  EXPECT_EQ(common::key_line_title(""), "");
}

TEST(HelpKey, NumbersFitTheirColumns) {
  EXPECT_TRUE(common::key_numbers_fit(0, 0, 0));
  EXPECT_TRUE(common::key_numbers_fit(99, 9999, 999));
  EXPECT_FALSE(common::key_numbers_fit(100, 1, 1));
  EXPECT_FALSE(common::key_numbers_fit(1, 10000, 1));
  EXPECT_FALSE(common::key_numbers_fit(1, 1, 1000));
  EXPECT_FALSE(common::key_numbers_fit(-1, 1, 1));
  EXPECT_FALSE(common::key_numbers_fit(1, -1, 1));
  EXPECT_FALSE(common::key_numbers_fit(1, 1, -1));
}

// The tool's duplicate-key check packs a key's numbers into one number; a
// number past its column's digits must not pack, or 1,1,1000 would be the
// same key as 1,2,0.
TEST(PackedKey, EachNumberWithinItsColumnOnly) {
  EXPECT_EQ(tool::packed_key(99, 9999, 999), 999999999u);
  EXPECT_EQ(tool::packed_key(1, 2, 0), 10002000u);
  EXPECT_EQ(tool::packed_key(1, 1, 1000), std::nullopt);
  EXPECT_EQ(tool::packed_key(1, 10000, 0), std::nullopt);
  EXPECT_EQ(tool::packed_key(100, 0, 0), std::nullopt);
  EXPECT_EQ(tool::packed_key(-1, 0, 0), std::nullopt);
  EXPECT_EQ(tool::packed_key(std::nullopt, 0, 0), std::nullopt);
}

TEST(Caret, ControlBytesAndDelAreShownOthersPass) {
  EXPECT_EQ(common::caret_notation(std::string("a\rb\tc\0d\x7f", 8)), "a^Mb^Ic^@d^?");
  EXPECT_EQ(common::caret_notation("\x1b[2J\x1a\x1f"), "^[[2J^Z^_");
  EXPECT_EQ(common::caret_notation("1,2,3 ~ \x80\xff\xc3\xa9"), "1,2,3 ~ \x80\xff\xc3\xa9");
  EXPECT_EQ(common::caret_notation(""), "");
}

TEST(LibraryFiles, BuiltAsTheStagesBuildThem) {
  EXPECT_EQ(common::source_path("sub/SHOP"), "sub/SHOP.hlp");
  EXPECT_EQ(common::index_path("SHOP"), "SHOP.hl2");
  EXPECT_EQ(common::text_store_path("LIB"), "LIB\\helptext.txt");
  EXPECT_EQ(common::help_table_path("LIB"), "LIB\\helptext.dbf");
  EXPECT_EQ(common::structure_table_path("LIB"), "LIB\\temporar");
  EXPECT_EQ(common::library_directory("SHOP", std::nullopt), "SHOP");
  EXPECT_EQ(common::library_directory("SHOP", " \t\r\n"), "SHOP");
  EXPECT_EQ(common::library_directory("SHOP", " /srv/help "), " /srv/help ");
}

TEST(IndexLine, FormatsTheKeyAndSevenValues) {
  const common::IndexEntry entry = common::index_entry("1,2,3", 5, 10, -8, 39, 9999999, 31, 0);
  std::string room(common::index_line_room(entry.key.size()), '#');
  std::array<std::size_t, common::kIndexValues> value_at{};
  room.resize(common::format_index_line(entry, room.data(), &value_at));
  EXPECT_EQ(room, "1,2,3,5,10,-8,39,9999999,31,0\r\n");
  EXPECT_EQ(value_at, (std::array<std::size_t, 7>{6, 8, 11, 14, 17, 25, 28}));
}

// Bytes from a string, 26 after its end.
struct StringBytes {
  std::string_view bytes;
  std::size_t at = 0;
  std::uint8_t next() {
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at++]) : (at++, common::kEndOfFile);
  }
  void value_begins(std::size_t) {}
  void value_stored(std::size_t, std::size_t) {}
};

// The same with the word-at-a-time capability, where eight bytes remain.
struct WordStringBytes : StringBytes {
  bool word(std::uint64_t& word) const {
    if (bytes.size() < at - 1 + sizeof word) return false;
    std::memcpy(&word, bytes.data() + at - 1, sizeof word);
    return true;
  }
  std::uint8_t skip(std::size_t n) {
    at += n;
    return static_cast<std::uint8_t>(bytes[at - 1]);
  }
};
static_assert(common::WordSource<WordStringBytes> && !common::WordSource<StringBytes>);

struct SplitCase {
  const char* name;
  std::string_view line;
  std::array<const char*, 10> cells;  // without the blanks that fill them
  std::string_view rest;              // what the next line starts with
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

const SplitCase kSplitCases[] = {
    {"TenValues", "1,2,3,5,10,8,39,0,31,17\r\nX", {"1", "2", "3", "5", "10", "8", "39", "0", "31", "17"}, "X"},
    // Each value cut to its column's width, the last column's value too.
    {"CutToWidth",
     "123,12345,1,1,1,1,1,12345678,123456,1000\r\n",
     {"12", "1234", "1", "1", "1", "1", "1", "1234567", "12345", "100"},
     ""},
    {"CutBeforeTheLineEnd", "123\r\n", {"12"}, ""},
    {"CutBeforeTheLineEndWithMoreAfter", "123\r\n4,5,6\r\n", {"12"}, "4,5,6\r\n"},
    {"CarriageReturnEndsTheLine", "1,2\r,3\r\n", {"1", "2"}, ",3\r\n"},
    {"ByteTwentySixEndsTheLine", "1,2\x1a,3\r\n", {"1", "2"}, "\x1a,3\r\n"},
    {"LineFeedsAfterTheLineEndAreDropped", "1\r\n\n\nX", {"1"}, "X"},
    {"QuotedValueKeepsItsComma", "1,\"1,2\"9,3\r\n", {"1", "1,2", "3"}, ""},
    {"SkippedBeforeAValue", std::string_view(" \n\0005,\0 6\r\n", 10), {"5", "6"}, ""},
    {"ValuesAfterTheTenthAreDropped",
     "1,2,3,4,5,6,7,8,9,10,11,12\r\n",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
     ""},
};

class IndexLineSplit : public testing::TestWithParam<SplitCase> {};

// Splits the case's line with a source of type Bytes into the ten columns
// laid out one after the other; checks the cells and the byte after the line.
template <typename Bytes>
void check_split(const SplitCase& c) {
  std::array<common::SplitColumn, 10> columns{};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i] = {offset, common::kHelpColumns[i].width, false};
    offset += common::kHelpColumns[i].width;
  }
  std::string image(offset + sizeof(std::uint64_t), ' ');
  Bytes in{{c.line}};
  bool used = false;
  const std::uint8_t after =
      common::split_index_line(in, in.next(), columns, '"', reinterpret_cast<std::uint8_t*>(image.data()), used);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string cell = image.substr(columns[i].offset, columns[i].width);
    cell.erase(cell.find_last_not_of(' ') + 1);
    EXPECT_EQ(cell, c.cells[i] == nullptr ? "" : c.cells[i]) << common::kHelpColumns[i].name;
  }
  EXPECT_EQ(image.substr(offset), std::string(sizeof(std::uint64_t), ' '));
  EXPECT_TRUE(used);
  // The byte returned is the first of the rest, 26 at the end.
  const std::string rest = c.rest.empty() ? std::string(1, '\x1a') : std::string(c.rest);
  EXPECT_EQ(static_cast<char>(after), rest[0]);
  if (!c.rest.empty()) {
    EXPECT_EQ(c.line.substr(in.at), c.rest.substr(1));
  }
}

TEST_P(IndexLineSplit, GivesTheseCellsByteByByte) { check_split<StringBytes>(GetParam()); }
TEST_P(IndexLineSplit, GivesTheSameCellsAWordAtATime) { check_split<WordStringBytes>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, IndexLineSplit, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
