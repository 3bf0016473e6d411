// positions.cpp - encoding the editor's text into code page bytes, and the
// line tables that turn byte offsets into LSP positions and back.
#include "tool/lsp/positions.h"

#include <algorithm>
#include <limits>

#include "platform/code_page.h"

namespace tool::lsp {

// For UTF-8 the table stays empty, since append computes those bytes itself; any other code page
// must be one the platform can decode, or the result is nullptr.
std::unique_ptr<CodePageEncoder> CodePageEncoder::open(int code_page) {
  auto encoder = std::make_unique<CodePageEncoder>();
  if (code_page == platform::kCodePageUtf8) {
    encoder->utf8_ = true;
    return encoder;
  }
  std::unique_ptr<platform::CodePageDecoder> decoder = platform::CodePageDecoder::open(code_page);
  if (!decoder) return nullptr;
  // The code page read backwards: each byte above 0x7F decoded alone.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char byte = static_cast<char>(b);
    const platform::Decoded d = decoder->decode(std::string_view(&byte, 1));
    // A byte that decodes to nothing valid gets no entry, so no character is ever turned into it
    // through the table.
    if (d.bad_bytes != 0 || d.utf8.empty()) continue;
    const Utf8Char c = utf8_char_at(d.utf8, 0);
    // Only a byte that stands for exactly one character is kept. When two bytes show the same
    // character, emplace keeps the lower one.
    if (c.len == d.utf8.size()) encoder->bytes_.emplace(c.code_point, byte);
  }
  return encoder;
}

// Outside UTF-8 each character yields exactly one byte, whichever branch is taken. In UTF-8,
// U+20AC takes the three-byte path and gives E2 82 AC.
bool CodePageEncoder::append(char32_t cp, std::string& out) const {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (utf8_) {
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      }
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (const auto it = bytes_.find(cp); it != bytes_.end()) {
    out += it->second;
  } else if (cp < 0x100) {
    // Reached only after the table lookup, so a character the code page has gets its real byte
    // first. It returns true, so the character is not listed as lacking.
    out += static_cast<char>(cp);
  } else {
    out += '?';
    return false;
  }
  return true;
}

// The caller guarantees that `at` is inside the text. Malformed input always advances by 1, so a
// loop over the text resumes at the very next byte and cannot stall.
Utf8Char utf8_char_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (at + len > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  // `least` rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
  // U+10FFFF are refused too.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

// The encoder is held by reference and used again by walk, so it must outlive this object.
SourceText::SourceText(std::string text, const CodePageEncoder& encoder, PositionEncoding units)
    : text_(std::move(text)), encoder_(encoder), units_(units) {
  bytes_.reserve(text_.size());
  stage_starts_.push_back(0);
  lsp_byte_starts_.push_back(0);
  lsp_text_starts_.push_back(0);
  for (std::size_t i = 0; i < text_.size();) {
    const Utf8Char c = utf8_char_at(text_, i);
    // append returns false only after adding a single '?', so that byte is the last one in bytes_.
    if (!encoder_.append(c.code_point, bytes_)) lacking_.push_back({bytes_.size() - 1, c.code_point});
    i += c.len;
    // An editor line ends at LF, at CR LF and at a CR alone; stage one's
    // at LF only (a CR before it is part of the line end).
    const bool lf = c.code_point == '\n';
    // `i` is already past the character, so text_[i] is the one after the CR.
    const bool lone_cr = c.code_point == '\r' && (i == text_.size() || text_[i] != '\n');
    if (lf || lone_cr) {
      lsp_byte_starts_.push_back(bytes_.size());
      lsp_text_starts_.push_back(i);
    }
    // A final LF opens no stage-one line, but it does open an editor line: "a\n" has stage starts
    // {0} and editor starts {0, 2}.
    if (lf && i < text_.size()) stage_starts_.push_back(bytes_.size());
  }
}

std::size_t SourceText::line_start(long line) const {
  if (line < 1) return 0;
  if (line > line_count()) return bytes_.size();
  return stage_starts_[static_cast<std::size_t>(line - 1)];
}

std::size_t SourceText::line_end(long line) const {
  if (line < 1) line = 1;
  if (line > line_count()) return bytes_.size();
  std::size_t end = line < line_count() ? stage_starts_[static_cast<std::size_t>(line)] : bytes_.size();
  const std::size_t start = line_start(line);
  // The LF must go before the CR: a line "ab\r\n" at offset 0 shrinks from 4 to 3 to 2. The start
  // guard keeps an empty line empty.
  if (end > start && bytes_[end - 1] == '\n') --end;
  if (end > start && bytes_[end - 1] == '\r') --end;
  return end;
}

std::size_t SourceText::offset_of(long line, long column) const {
  const std::size_t start = line_start(line);
  if (line < 1 || line > line_count()) return start;
  const std::size_t wanted = column > 1 ? start + static_cast<std::size_t>(column - 1) : start;
  // With a line from 10 to 14, column 9 would give 18 and is held to 14.
  return std::min(wanted, line_end(line));
}

long SourceText::line_of(std::size_t offset) const {
  // upper_bound finds the first start beyond the offset, and its index is the 1-based line: starts
  // {0, 5, 9} and offset 5 give 2.
  const auto it = std::upper_bound(stage_starts_.begin(), stage_starts_.end(), offset);
  return static_cast<long>(it - stage_starts_.begin());
}

long SourceText::units_of(char32_t cp) const {
  switch (units_) {
    case PositionEncoding::kUtf8:
      return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    case PositionEncoding::kUtf16:
      return cp < 0x10000 ? 1 : 2;
    case PositionEncoding::kUtf32:
      return 1;
  }
  return 1;
}

// The caller must pass an existing editor line. Byte, text and unit counts advance together,
// character by character, because one character may differ in size in all three.
SourceText::Walk SourceText::walk(long lsp_line, std::size_t stop_byte, long stop_units) const {
  const auto index = static_cast<std::size_t>(lsp_line);
  Walk w{lsp_byte_starts_[index], lsp_text_starts_[index], 0};
  std::string scratch;
  while (w.text < text_.size() && w.byte < stop_byte && w.units < stop_units) {
    const Utf8Char c = utf8_char_at(text_, w.text);
    if (c.code_point == '\n' || c.code_point == '\r') break;
    // In UTF-16 U+1F600 counts 2 units, so a stop at unit 1 stays before it.
    const long units = units_of(c.code_point);
    // A position inside a character stands for the character's start.
    if (w.units + units > stop_units) break;
    scratch.clear();
    encoder_.append(c.code_point, scratch);
    if (w.byte + scratch.size() > stop_byte) break;
    w.byte += scratch.size();
    w.text += c.len;
    w.units += units;
  }
  return w;
}

Position SourceText::position_of(std::size_t offset) const {
  // An offset between a CR and its LF maps to the end of the line's characters, since walk stops
  // at the CR.
  offset = std::min(offset, bytes_.size());
  const auto it = std::upper_bound(lsp_byte_starts_.begin(), lsp_byte_starts_.end(), offset);
  const long line = static_cast<long>(it - lsp_byte_starts_.begin()) - 1;
  return {line, walk(line, offset, std::numeric_limits<long>::max()).units};
}

std::size_t SourceText::offset_of(const Position& p) const {
  if (p.line < 0) return 0;
  if (static_cast<std::size_t>(p.line) >= lsp_byte_starts_.size()) return bytes_.size();
  // The byte limit is the whole source, so only the column or the line end stops the walk; a
  // column past the end lands on the line end.
  return walk(p.line, bytes_.size(), std::max(p.character, 0L)).byte;
}

std::size_t SourceText::text_offset_of(const Position& p) const {
  if (p.line < 0) return 0;
  if (static_cast<std::size_t>(p.line) >= lsp_text_starts_.size()) return text_.size();
  return walk(p.line, bytes_.size(), std::max(p.character, 0L)).text;
}

}  // namespace tool::lsp
