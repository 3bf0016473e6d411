// tool_lsp_positions_test.cpp - the language server's mapping between the
// editor's text and the help source's bytes: each character's byte in the
// code page, and finding places (stage-one lines, byte columns) as LSP
// positions in UTF-16, UTF-8 and UTF-32 units, lone CRs included.
#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "support/case_names.h"
#include "tool/lsp/positions.h"

namespace {

using tool::lsp::CodePageEncoder;
using tool::lsp::Position;
using tool::lsp::PositionEncoding;
using tool::lsp::SourceText;

TEST(LspPositions, CharactersBecomeTheirCodePageBytes) {
  const auto cp437 = CodePageEncoder::open(437);
  ASSERT_NE(cp437, nullptr);
  // ASCII and control bytes as they are; é is 0x82 in 437; U+0080, which
  // 437 lacks, the byte of its value; a CJK character '?'.
  const SourceText s("a\x01\xc3\xa9\xc2\x80\xe4\xb8\xad", *cp437, PositionEncoding::kUtf16);
  EXPECT_EQ(s.bytes(), std::string("a\x01\x82\x80?", 5));
  const auto utf8 = CodePageEncoder::open(platform::kCodePageUtf8);
  ASSERT_NE(utf8, nullptr);
  const std::string text = "a\xc3\xa9\xf0\x9d\x84\x9e";
  EXPECT_EQ(SourceText(text, *utf8, PositionEncoding::kUtf16).bytes(), text);
}

struct PlaceCase {
  const char* name;
  std::string text;
  int code_page;
  long line;    // a finding's stage-one line, 1-based
  long column;  // and byte column, 1-based
  Position utf16;
  Position utf8;
  Position utf32;
};

const PlaceCase kPlaceCases[] = {
    {"CrLfLines", "ab\r\ncd\r\n", 437, 2, 2, {1, 1}, {1, 1}, {1, 1}},
    {"LfLines", "ab\ncd\n", 437, 2, 2, {1, 1}, {1, 1}, {1, 1}},
    // A lone CR ends an editor line but not a stage-one line: byte 3 of
    // stage-one line 1 is the first of editor line 1.
    {"LoneCrInsideALine", "a\rbc\nd", 437, 1, 3, {1, 0}, {1, 0}, {1, 0}},
    {"AfterALoneCr", "a\rbc\nd", 437, 2, 1, {2, 0}, {2, 0}, {2, 0}},
    // é is one byte of 437, one UTF-16 unit, two UTF-8 bytes.
    {"CodePageCharacter", "\xc3\xa9x", 437, 1, 2, {0, 1}, {0, 2}, {0, 1}},
    // U+1D11E: four bytes of UTF-8, two UTF-16 units, one code point.
    {"OutsideTheBmp", "\xf0\x9d\x84\x9ex", platform::kCodePageUtf8, 1, 5, {0, 2}, {0, 4}, {0, 1}},
    // A column past the line's end stands at its end.
    {"PastTheLineEnd", "ab\r\ncd", 437, 1, 40, {0, 2}, {0, 2}, {0, 2}},
    {"PastTheLastLine", "ab\r\ncd", 437, 9, 1, {1, 2}, {1, 2}, {1, 2}},
};

class LspPlaces : public testing::TestWithParam<PlaceCase> {};

TEST_P(LspPlaces, FindingPlaceAsPositionAndBack) {
  const PlaceCase& c = GetParam();
  const auto encoder = CodePageEncoder::open(c.code_page);
  ASSERT_NE(encoder, nullptr);
  const std::pair<PositionEncoding, Position> units[] = {
      {PositionEncoding::kUtf16, c.utf16}, {PositionEncoding::kUtf8, c.utf8}, {PositionEncoding::kUtf32, c.utf32}};
  for (const auto& [encoding, want] : units) {
    const SourceText s(c.text, *encoder, encoding);
    const std::size_t offset = s.offset_of(c.line, c.column);
    const Position p = s.position_of(offset);
    EXPECT_EQ(p.line, want.line) << static_cast<int>(encoding);
    EXPECT_EQ(p.character, want.character) << static_cast<int>(encoding);
    // And the position back to the same byte.
    EXPECT_EQ(s.offset_of(p), offset) << static_cast<int>(encoding);
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, LspPlaces, testing::ValuesIn(kPlaceCases), testing_support::CaseName());

TEST(LspPositions, APositionInsideACharacterOrPastTheLineStandsAtItsStart) {
  const auto utf8 = CodePageEncoder::open(platform::kCodePageUtf8);
  ASSERT_NE(utf8, nullptr);
  const SourceText s("\xf0\x9d\x84\x9exy\r\nz", *utf8, PositionEncoding::kUtf16);
  EXPECT_EQ(s.offset_of(Position{0, 1}), 0u);   // between the two units of U+1D11E
  EXPECT_EQ(s.offset_of(Position{0, 3}), 5u);   // 'y'
  EXPECT_EQ(s.offset_of(Position{0, 99}), 6u);  // the line's end, before CR LF
  EXPECT_EQ(s.offset_of(Position{1, 0}), 8u);
  EXPECT_EQ(s.offset_of(Position{5, 0}), 9u);  // past the last line: the end
  EXPECT_EQ(s.offset_of(Position{-1, -1}), 0u);
}

}  // namespace
