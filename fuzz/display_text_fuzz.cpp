// display_text_fuzz.cpp - the fast paths of measuring and decoding help text
// against the plain rule, on arbitrary bytes. The first byte picks the code
// page, the rest is a help text: each of its lines must have the same width
// and the same UTF-8 by a decoder that measures without decoding where it
// can (Paths::kFast) as by one that decodes every line (Paths::kDecoding),
// and the text the same UTF-8 and the same unshowable bytes by both, whole
// and handed over line by line. The bytes as a JSON string, as export's
// search index writes them, are what nlohmann::json's dump makes of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/code_page.h"
#include "tool/drawing/html_page.h"
#include "tool/reading/display_text.h"

namespace {

using tool::TextDecoder;

constexpr int kCodePages[] = {437, 850, 1252, platform::kCodePageUtf8};

bool same(const std::optional<TextDecoder::Unshowable>& a, const std::optional<TextDecoder::Unshowable>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->kind == b->kind && a->at == b->at && a->line == b->line && a->column == b->column &&
                a->message == b->message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static std::unique_ptr<TextDecoder> fast[4];
  static std::unique_ptr<TextDecoder> plain[4];
  const std::size_t pick = data[0] % 4;
  if (!fast[pick]) {
    fast[pick] = TextDecoder::open(kCodePages[pick], TextDecoder::Paths::kFast);
    plain[pick] = TextDecoder::open(kCodePages[pick], TextDecoder::Paths::kDecoding);
  }
  if (!fast[pick] || !plain[pick]) std::abort();
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TextDecoder::Scan scan(*fast[pick]);
  tool::for_each_text_line(text, [&](std::string_view line) {
    if (fast[pick]->width(line) != plain[pick]->width(line)) std::abort();
    if (fast[pick]->line(line) != plain[pick]->line(line)) std::abort();
    scan.add_line(line);
  });
  if (fast[pick]->text(text) != plain[pick]->text(text)) std::abort();
  tool::Html json;
  tool::append_json_string(json, text);
  if (json.view() != nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
    std::abort();
  }
  const std::optional<TextDecoder::Unshowable> expected = plain[pick]->find_unshowable(text);
  if (!same(fast[pick]->find_unshowable(text), expected) || !same(scan.result(), expected)) std::abort();
  return 0;
}
