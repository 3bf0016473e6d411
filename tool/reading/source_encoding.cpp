// source_encoding.cpp - UTF-8 into a code page: the table is the code page
// decoder's own answers for its 256 bytes, turned round.
#include "tool/reading/source_encoding.h"

#include <cstdint>
#include <cstdio>

namespace tool {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::uint32_t code_point(std::string_view seq) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(seq[i])); };
  switch (seq.size()) {
    case 1:
      return b(0);
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// "character U+20AC '€'"; a C1 control (U+0080 to U+009F) by its number
// alone, so that nothing the terminal acts on is sent.
std::string character_name(std::string_view seq) {
  const std::uint32_t cp = code_point(seq);
  char buf[24];
  std::snprintf(buf, sizeof buf, "character U+%04X", static_cast<unsigned>(cp));  // NOLINT(cert-err33-c): it fits
  std::string name = buf;
  if (cp >= 0xA0) name.append(" '").append(seq).append("'");
  return name;
}

}  // namespace

std::size_t utf8_sequence_len(std::string_view s) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  }
  const std::uint32_t cp = code_point(s.substr(0, len));
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::unique_ptr<SourceEncoder> SourceEncoder::open(int code_page) {
  std::unique_ptr<SourceEncoder> encoder(new SourceEncoder(code_page));
  if (code_page == platform::kCodePageUtf8) return encoder;
  const std::unique_ptr<platform::CodePageDecoder> decoder = platform::CodePageDecoder::open(code_page);
  if (!decoder) return nullptr;
  for (int b = 255; b >= 0; --b) {
    const char byte = static_cast<char>(b);
    const platform::Decoded decoded = decoder->decode(std::string_view(&byte, 1));
    if (decoded.bad_bytes != 0 || decoded.utf8.empty() || decoded.utf8 == kReplacement) continue;
    encoder->bytes_of_[decoded.utf8] = byte;  // going down: the lowest byte stays
  }
  return encoder;
}

Encoded SourceEncoder::encode(std::string_view utf8) const {
  Encoded out;
  if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) utf8.remove_prefix(kByteOrderMark.size());
  out.bytes.reserve(utf8.size());
  long line = 1;
  long column = 1;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::string_view rest = utf8.substr(at);
    const std::size_t len = utf8_sequence_len(rest);
    if (len == 0) {
      char text[32];
      // NOLINTNEXTLINE(cert-err33-c): it fits
      std::snprintf(text, sizeof text, "byte 0x%02X is not UTF-8",
                    static_cast<unsigned>(static_cast<unsigned char>(rest[0])));
      out.faults.push_back({line, column, true, text});
      ++at;
      ++column;
      continue;
    }
    const std::string_view seq = rest.substr(0, len);
    if (code_page_ == platform::kCodePageUtf8) {  // NOLINT(bugprone-branch-clone): the same bytes for another reason
      out.bytes += seq;
    } else if (const auto it = bytes_of_.find(std::string(seq)); it != bytes_of_.end()) {
      out.bytes += it->second;
    } else if (len == 1) {
      out.bytes += seq;  // an ASCII byte that the decoder shows otherwise stays itself
    } else {
      out.faults.push_back(
          {line, column, false, character_name(seq) + " is not in code page " + std::to_string(code_page_)});
    }
    if (seq == "\n") {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    at += len;
  }
  if (!out.faults.empty()) out.bytes.clear();
  return out;
}

}  // namespace tool
