// help_record_test.cpp - a help table's cells read leniently: the text
// without the padding around it, and the number a cell holds, for the
// forms that tables of other writers use and for what is no number.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/case_names.h"
#include "tool/reading/help_record.h"

namespace {

struct Case {
  const char* name;
  std::string bytes;          // the cell as stored
  std::optional<long> value;  // the number it holds
  std::string text;           // its text
};

const Case kCases[] = {
    {"RightAligned", "  12", 12, "12"},
    {"LeftAlignedWithNuls", std::string("7\0\0", 3), 7, "7"},
    {"Zero", "0", 0, "0"},
    {"Signs", " -5", -5, "-5"},
    {"PlusSign", "+5", 5, "+5"},
    {"WholeNumberWithDecimals", " 1.000", 1, "1"},
    {"PointWithoutZeros", "12.", 12, "12"},
    {"NegativeWithDecimals", "-3.00", -3, "-3"},
    {"Fraction", "1.5", std::nullopt, "1.5"},
    {"ZerosThenAFraction", "1.05", std::nullopt, "1.05"},
    {"TwoPoints", "1.0.0", std::nullopt, "1.0.0"},
    {"PointFirst", ".000", std::nullopt, ".000"},
    {"SignAlone", "-", std::nullopt, "-"},
    {"Empty", "", std::nullopt, ""},
    {"Blanks", "   ", std::nullopt, ""},
    {"BlankInside", "1 2", std::nullopt, "1 2"},
    {"Letters", "12a", std::nullopt, "12a"},
    {"LettersAfterZeros", "1.0a", std::nullopt, "1.0a"},
    {"EighteenDigits", "123456789012345678", 123456789012345678L, "123456789012345678"},
    {"NineteenDigits", "1234567890123456789", std::nullopt, "1234567890123456789"},
    {"NineteenDigitsWithDecimals", "1234567890123456789.0", std::nullopt, "1234567890123456789.0"},
};

class Cells : public testing::TestWithParam<Case> {};

TEST_P(Cells, ReadAsOtherWritersStoreThem) {
  const Case& c = GetParam();
  tool::HelpRecord r;
  for (std::string& b : r.bytes) b = c.bytes;
  std::array<std::uint16_t, tool::kCells> decimals;
  decimals.fill(3);  // the point and zeros of a whole number drop only where the column has decimals
  tool::read_cells(r, decimals);
  EXPECT_EQ(r.value[0], c.value);
  EXPECT_EQ(r.text[0], c.text);
  EXPECT_EQ(tool::cell_number(tool::cell_text(c.bytes)), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cells, testing::ValuesIn(kCases), testing_support::CaseName());

}  // namespace
