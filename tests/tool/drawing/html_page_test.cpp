// html_page_test.cpp - the pieces of the exported pages that have a plain
// rule to be held to: a JSON string as the search index writes it against
// nlohmann::json's dump (no escapes above ASCII, a byte that is no UTF-8
// replaced), for the cases where they could part and for random bytes;
// the character references of the page's text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "support/case_names.h"
#include "tool/drawing/html_page.h"

namespace {

std::string by_nlohmann(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ours(const std::string& text) {
  tool::Html out;
  out << "x";  // appended after what is there
  tool::append_json_string(out, text);
  return std::string(out.view().substr(1));
}

struct Case {
  const char* name;
  std::string text;
};

const Case kCases[] = {
    {"Empty", ""},
    {"Plain", "Help for field 1,12,1,\nrecord number 1101."},
    {"QuoteAndBackslash", "say \"a\\b\""},
    {"Slash", "a/b"},
    {"Delete", "a\177b"},
    {"TwoBytes", "Caf\xc3\xa9"},
    {"ThreeBytes", "\xe2\x94\x80\xe2\x94\x82"},
    {"FourBytes", "\xf0\x9f\x98\x80"},
    {"LastCodePoint", "\xf4\x8f\xbf\xbf"},
    {"PastTheLastCodePoint", "\xf4\x90\x80\x80"},
    {"Surrogate", "a\xed\xa0\x80z"},
    {"OverlongTwoBytes", "\xc0\x80"},
    {"OverlongThreeBytes", "\xe0\x80\xaf"},
    {"LoneContinuation", "a\x80z"},
    {"CutAtTheEnd", "ab\xe2\x82"},
    {"CutBeforeAnAsciiByte", "\xe2\202a"},
    {"CutBeforeALeadByte", "\xe2\xc3\xa9"},
    {"Code page 437 bytes", "\xb3\xc4\xda\xbf"},
    {"ByteFF", "\xff"},
};

class JsonString : public testing::TestWithParam<Case> {};

TEST_P(JsonString, AsNlohmannDumpsIt) {
  const std::string& text = GetParam().text;
  EXPECT_EQ(ours(text), by_nlohmann(text)) << testing::PrintToString(text);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonString, testing::ValuesIn(kCases), testing_support::CaseName());

TEST(JsonStrings, EveryControlByteAndRandomBytesAsNlohmannDumpsThem) {
  for (int c = 0; c < 0x20; ++c) {
    const std::string text = "a" + std::string(1, static_cast<char>(c)) + "b";
    EXPECT_EQ(ours(text), by_nlohmann(text)) << c;
  }
  std::mt19937 random(20270104);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 12, '\0');
    // Mostly bytes of the kinds that part the rules: ASCII, lead and
    // continuation bytes.
    for (char& c : text) {
      const unsigned pick = random() % 4;
      c = static_cast<char>(pick == 0 ? random() % 0x80 : pick == 1 ? 0x80 + random() % 0x40 : 0xC0 + random() % 0x40);
    }
    ASSERT_EQ(ours(text), by_nlohmann(text)) << testing::PrintToString(text);
  }
}

TEST(HtmlEscape, TheFourCharactersAndNothingElse) {
  EXPECT_EQ(tool::html_escape("a&b<c>d\"e'f\xc3\xa9"), "a&amp;b&lt;c&gt;d&quot;e'f\xc3\xa9");
  EXPECT_EQ(tool::html_escape("&&"), "&amp;&amp;");
  EXPECT_EQ(tool::html_escape(""), "");
}

}  // namespace
