// tool_lsp_json_text_test.cpp - the language server's JSON strings written
// as text are those nlohmann-json's dump writes: each byte value alone, and
// random strings of ASCII, control bytes, UTF-8 and bytes that are no UTF-8.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "tool/lsp/json_text.h"

namespace {

std::string dumped(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string written(const std::string& s) {
  std::string out = "x";  // what stands before is kept
  tool::lsp::append_json_string(out, s);
  return out.substr(1);
}

TEST(LspJsonText, StringsAsNlohmannDumpsThem) {
  for (int b = 0; b < 256; ++b) {
    const std::string s(1, static_cast<char>(b));
    EXPECT_EQ(written(s), dumped(s)) << b;
  }
  const char* const kPieces[] = {
      "a",    "\"",       "\\",           "\x01",     "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "\xff", " "};
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    for (int k = std::uniform_int_distribution<int>(0, 8)(rng); k > 0; --k) {
      s += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng)];
    }
    ASSERT_EQ(written(s), dumped(s)) << testing::PrintToString(s);
  }
}

}  // namespace
