// display_text_test.cpp - the fast paths of measuring and decoding help text
// against the plain rule: a decoder that skips lines of printable ASCII and,
// in a one-byte code page, takes widths, bad bytes and each byte's UTF-8 from
// its table gives what decoding every line gives (Paths::kDecoding), for a table of the cases
// where they could part and for random texts; a text handed over line by
// line gives what the text whole gives.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "support/case_names.h"
#include "tool/reading/display_text.h"

namespace {

using tool::TextDecoder;

constexpr int kCodePages[] = {437, 850, 1252, platform::kCodePageUtf8};

struct Decoders {
  std::unique_ptr<TextDecoder> fast;
  std::unique_ptr<TextDecoder> plain;
};

Decoders open_both(int code_page) {
  return {TextDecoder::open(code_page, TextDecoder::Paths::kFast),
          TextDecoder::open(code_page, TextDecoder::Paths::kDecoding)};
}

std::string describe(const std::optional<TextDecoder::Unshowable>& u) {
  if (!u) return "shows whole";
  return std::to_string(u->kind) + " at " + std::to_string(u->at) + " (" + std::to_string(u->line) + ":" +
         std::to_string(u->column) + ") " + u->message;
}

// The same text fed line by line, as a compile hands its lines over.
std::optional<TextDecoder::Unshowable> by_lines(TextDecoder& decoder, std::string_view text) {
  TextDecoder::Scan scan(decoder);
  tool::for_each_text_line(text, [&](std::string_view line) { scan.add_line(line); });
  return scan.result();
}

// Each line's width and the text's unshowable bytes, by both decoders and
// line by line, must agree.
void expect_agree(Decoders& d, int code_page, std::string_view text) {
  SCOPED_TRACE("code page " + std::to_string(code_page) + ", text of " + std::to_string(text.size()) + " bytes");
  tool::for_each_text_line(text, [&](std::string_view line) {
    EXPECT_EQ(d.fast->width(line), d.plain->width(line)) << testing::PrintToString(std::string(line));
    EXPECT_EQ(d.plain->width(line), d.plain->characters(line).size());
    EXPECT_EQ(d.fast->line(line), d.plain->line(line)) << testing::PrintToString(std::string(line));
  });
  EXPECT_EQ(d.fast->text(text), d.plain->text(text)) << testing::PrintToString(std::string(text));
  const std::string plain = describe(d.plain->find_unshowable(text));
  EXPECT_EQ(describe(d.fast->find_unshowable(text)), plain) << testing::PrintToString(std::string(text));
  EXPECT_EQ(describe(by_lines(*d.fast, text)), plain);
}

struct Case {
  const char* name;
  std::string text;
};

const Case kCases[] = {
    {"Empty", ""},
    {"PrintableAscii", "Type the customer\r\nnumber here."},
    {"ControlByteInTheSecondWord", "abcdefgh\0071234567"},
    {"SevenBytesThenAControlByte", "abcdefg\x1f"},
    {"ControlByteInTheFirstWord", "\033bcdefghij"},
    {"DeleteInTheSecondWord", "abcdefgh1234\177567"},
    {"HighByteAtAWordsEnd", "abcdefg\20012345678"},
    {"Tab", "a\tb"},
    {"LoneCarriageReturnBeforeTheLineEnd", "ab\r\r\ncd"},
    {"LoneLineFeed", "ab\ncd"},
    {"NulByte", std::string("a\0b", 3)},
    {"Utf8Word", "Caf\xc3\xa9"},
    {"Utf8OnTheSecondLine", "plain\r\nCaf\xc3\xa9"},
    {"Utf8CutAtTheLineEnd", "\xe2\x82\r\n\xac"},
    {"Utf8CutAtTheTextEnd", "ab\xe2\x82"},
    {"Utf8Overlong", "\xc0\xaf"},
    {"Utf8Surrogate", "\xed\xa0\x80"},
    {"Utf8FiveByteForm", "\xf9\x93\x93\x93\x93"},  // passed on by the decoder, split byte by byte
    {"ByteThat1252Lacks", "Caf\x81 and \x8d"},
    {"BadByteAndControlByte", "\x07\r\n\x90"},
    {"AllHighBytes",
     [] {
       std::string s;
       for (int b = 0x80; b < 0x100; ++b) s += static_cast<char>(b);
       return s;
     }()},
    {"EveryByteOnItsOwnLine",
     [] {
       std::string s;
       for (int b = 0; b < 0x100; ++b) s.append(1, static_cast<char>(b)).append("\r\n");
       return s;
     }()},
};

class FastPaths : public testing::TestWithParam<Case> {};

TEST_P(FastPaths, AgreeWithDecodingEveryLine) {
  for (const int code_page : kCodePages) {
    Decoders d = open_both(code_page);
    ASSERT_TRUE(d.fast && d.plain) << code_page;
    expect_agree(d, code_page, GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(DisplayText, FastPaths, testing::ValuesIn(kCases), testing_support::CaseName());

// What the fast paths must still find: widths in characters, the first
// byte of each kind with its place in the text.
TEST(DisplayText, WidthsAndPlacesOfTheCases) {
  Decoders cp437 = open_both(437);
  Decoders utf8 = open_both(platform::kCodePageUtf8);
  Decoders cp1252 = open_both(1252);
  EXPECT_EQ(cp437.fast->width("Caf\xc3\xa9"), 5u);
  EXPECT_EQ(utf8.fast->width("Caf\xc3\xa9"), 4u);
  EXPECT_EQ(utf8.fast->width("ab\xe2\x82"), 4u);  // each byte of a cut sequence shows as one U+FFFD
  EXPECT_EQ(describe(cp437.fast->find_unshowable("plain\r\nCaf\xc3\xa9")),
            "2 at 10 (1:4) the text looks like UTF-8, which code page 437 shows as other characters "
            "(--source-encoding utf-8?)");
  EXPECT_EQ(describe(cp1252.fast->find_unshowable("ok\r\nCaf\x81 and \x8d")),
            "0 at 7 (1:4) 2 byte(s) that code page 1252 cannot show, the first 0x81 at byte 7 of the text");
  EXPECT_EQ(describe(cp437.fast->find_unshowable("ab\r\r\ncd\x07")),
            "1 at 2 (0:3) control byte 0x0D at byte 2 of the text: no character on the screen (and 1 more in the "
            "text)");
  EXPECT_EQ(describe(utf8.fast->find_unshowable("Caf\xc3\xa9")), "shows whole");
}

// Random texts of the bytes where the rules part: line ends, control
// bytes, bytes above 127 alone and in UTF-8 sequences, and plain letters
// around them, long enough to cross the eight-byte steps.
TEST(DisplayText, RandomTextsAgree) {
  const std::vector<std::string> pieces = {"a",        "word ",        "\r\n", "\r",      "\n",   "\t",
                                           "\x7f",     "\x1b",         "\x81", "\x90",    "\xff", "\xc3\xa9",
                                           "\xe2\x82", "\xe2\x82\xac", "\x80", "12345678"};
  std::mt19937 rng(1992);
  for (const int code_page : kCodePages) {
    Decoders d = open_both(code_page);
    for (int i = 0; i < 2000; ++i) {
      std::string text;
      const int n = static_cast<int>(rng() % 24);
      for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
      expect_agree(d, code_page, text);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
