// positions.cpp - encoding the editor's text into code page bytes, the line
// tables that turn byte offsets into LSP positions and back, and edits of
// the bytes and the tables in place.
#include "tool/lsp/positions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/bytes.h"
#include "platform/code_page.h"

namespace tool::lsp {

std::unique_ptr<CodePageEncoder> CodePageEncoder::open(int code_page) {
  auto encoder = std::make_unique<CodePageEncoder>();
  for (int b = 0; b < 0x100; ++b) encoder->characters_[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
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
    if (d.bad_bytes != 0 || d.utf8.empty()) continue;
    const Utf8Char c = utf8_char_at(d.utf8, 0);
    if (c.len != d.utf8.size()) continue;
    encoder->bytes_.emplace(c.code_point, byte);
    encoder->characters_[static_cast<std::size_t>(b)] = c.code_point;
  }
  return encoder;
}

bool CodePageEncoder::append(char32_t cp, std::string& out) const {
  if (cp < 0x80) {  // NOLINT(bugprone-branch-clone): the same byte as below, before the table is asked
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

namespace {

// The end of the run of ASCII bytes that starts at `at`.
std::size_t ascii_run_end(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (at + sizeof(std::uint64_t) <= text.size() && (common::load_le64(text.data() + at) & kHighBits) == 0) {
    at += sizeof(std::uint64_t);
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

}  // namespace

SourceText::SourceText(std::string_view text, const CodePageEncoder& encoder, PositionEncoding units)
    : encoder_(encoder), units_(units) {
  if (!encoder_.utf8()) {
    for (std::size_t b = 0; b < byte_units_.size(); ++b) {
      byte_units_[b] = static_cast<std::uint8_t>(units_of(encoder_.character_of(static_cast<unsigned char>(b))));
    }
  }
  replace_all(text);
}

void SourceText::encode(std::string_view text, std::string& out, std::vector<Odd>& odd, std::size_t base) const {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t run = ascii_run_end(text, i);
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const Utf8Char c = utf8_char_at(text, i);
    i += c.len;
    const std::size_t at = out.size();
    const bool shown = encoder_.append(c.code_point, out);
    if (!encoder_.utf8() && encoder_.character_of(static_cast<unsigned char>(out[at])) != c.code_point) {
      odd.push_back(Odd{static_cast<std::uint32_t>(base + at), c.code_point, !shown});
    }
  }
}

void SourceText::collect_starts(std::size_t first, std::size_t last, std::vector<std::uint32_t>& stage,
                                std::vector<std::uint32_t>& editor) const {
  const std::size_t n = bytes_.size();
  first = std::max<std::size_t>(first, 1);
  last = std::min(last, n);
  if (first > last) return;
  const char* const b = bytes_.data();
  // The line end bytes lie before the starts: from first - 1 to last - 1.
  const auto find = [&](std::size_t from, char c) {
    const void* at = from < last ? std::memchr(b + from, c, last - from) : nullptr;
    return at == nullptr ? last : static_cast<std::size_t>(static_cast<const char*>(at) - b);
  };
  std::size_t lf = find(first - 1, '\n');
  std::size_t cr = find(first - 1, '\r');
  for (;;) {
    const std::size_t at = std::min(lf, cr);
    if (at >= last) break;
    const std::size_t p = at + 1;
    if (at == lf) {
      // An editor line ends at LF and at CR LF; stage one's at LF only (a
      // CR before it is part of the line end), and a line end that ends
      // the text starts no stage-one line.
      editor.push_back(static_cast<std::uint32_t>(p));
      if (p < n) stage.push_back(static_cast<std::uint32_t>(p));
      lf = find(p, '\n');
    } else {
      // An editor line also ends at a CR alone.
      if (p == n || b[p] != '\n') editor.push_back(static_cast<std::uint32_t>(p));
      cr = find(p, '\r');
    }
  }
}

SourceText::Replaced SourceText::replace_all(std::string_view text) {
  const std::size_t old_size = bytes_.size();
  bytes_.clear();
  odd_.clear();
  encode(text, bytes_, odd_, 0);
  stage_starts_.assign(1, 0);
  editor_starts_.assign(1, 0);
  // The tables at their size at once (most lines end in LF).
  const auto lines = static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '\n'));
  stage_starts_.reserve(lines + 1);
  editor_starts_.reserve(lines + 1);
  if (bytes_.size() > kMaxBytes) {
    bytes_.clear();
    odd_.clear();
    throw std::length_error("a document of 4 GiB or more");
  }
  collect_starts(1, bytes_.size(), stage_starts_, editor_starts_);
  return {0, old_size, bytes_.size()};
}

SourceText::Replaced SourceText::replace(const Position& start, const Position& end, std::string_view text) {
  const std::size_t from = offset_of(start);
  return replace_bytes(from, std::max(from, offset_of(end)), text);
}

SourceText::Replaced SourceText::replace_bytes(std::size_t from, std::size_t to, std::string_view text) {
  std::string inserted;
  std::vector<Odd> odd;
  encode(text, inserted, odd, from);
  if (bytes_.size() - (to - from) + inserted.size() > kMaxBytes) {
    throw std::length_error("the edit would make the document 4 GiB or more");
  }
  const auto delta = static_cast<std::int64_t>(inserted.size()) - static_cast<std::int64_t>(to - from);
  bytes_.replace(from, to - from, inserted);
  const auto shifted = [delta](std::uint32_t at) { return static_cast<std::uint32_t>(at + delta); };

  // The odd bytes of the replaced ones go, those after them move.
  const auto odd_from =
      std::lower_bound(odd_.begin(), odd_.end(), from, [](const Odd& o, std::size_t at) { return o.byte < at; });
  const auto odd_to =
      std::lower_bound(odd_from, odd_.end(), to, [](const Odd& o, std::size_t at) { return o.byte < at; });
  for (auto it = odd_to; it != odd_.end(); ++it) it->byte = shifted(it->byte);
  const auto odd_at = odd_.erase(odd_from, odd_to);
  odd_.insert(odd_at, odd.begin(), odd.end());

  // Whether a line starts at p depends on the bytes at p - 1 and p: the
  // starts from `from` to the end of the new bytes are found again, the
  // ones after move.
  std::vector<std::uint32_t> stage;
  std::vector<std::uint32_t> editor;
  collect_starts(from, from + inserted.size(), stage, editor);
  const auto update = [&](std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& fresh) {
    const auto first = std::lower_bound(starts.begin(), starts.end(), std::max<std::size_t>(from, 1));
    const auto last = std::upper_bound(first, starts.end(), to);
    for (auto it = last; it != starts.end(); ++it) *it = shifted(*it);
    const auto at = starts.erase(first, last);
    starts.insert(at, fresh.begin(), fresh.end());
  };
  update(stage_starts_, stage);
  update(editor_starts_, editor);
  return {from, to, from + inserted.size()};
}

std::vector<SourceText::Lacking> SourceText::lacking() const {
  std::vector<Lacking> out;
  for (const Odd& o : odd_) {
    if (o.lacking) out.push_back({o.byte, o.code_point});
  }
  return out;
}

std::vector<SourceText::Lacking> SourceText::lacking(std::size_t from, std::size_t to, std::size_t limit) const {
  std::vector<Lacking> out;
  auto it = std::lower_bound(odd_.begin(), odd_.end(), from, [](const Odd& o, std::size_t at) { return o.byte < at; });
  for (; it != odd_.end() && it->byte < to && out.size() < limit; ++it) {
    if (it->lacking) out.push_back({it->byte, it->code_point});
  }
  return out;
}

std::size_t SourceText::lacking_count() const {
  return static_cast<std::size_t>(std::count_if(odd_.begin(), odd_.end(), [](const Odd& o) { return o.lacking; }));
}

bool SourceText::starts_line(std::size_t offset) const {
  return std::binary_search(stage_starts_.begin(), stage_starts_.end(), offset);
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

long SourceText::editor_line_of(std::size_t offset) const {
  const auto it = std::upper_bound(editor_starts_.begin(), editor_starts_.end(), offset);
  return static_cast<long>(it - editor_starts_.begin()) - 1;
}

long SourceText::editor_line_of(std::size_t offset, long from_line) const {
  auto i = static_cast<std::size_t>(std::max(from_line, 0L));
  if (i >= editor_starts_.size() || editor_starts_[i] > offset) return editor_line_of(offset);
  // A few lines on, then a search of the rest.
  for (int step = 0; step < 4; ++step, ++i) {
    if (i + 1 == editor_starts_.size() || editor_starts_[i + 1] > offset) return static_cast<long>(i);
  }
  const auto it =
      std::upper_bound(editor_starts_.begin() + static_cast<std::ptrdiff_t>(i), editor_starts_.end(), offset);
  return static_cast<long>(it - editor_starts_.begin()) - 1;
}

Position SourceText::position_of(std::size_t offset, long from_line) const {
  offset = std::min(offset, bytes_.size());
  const long line = editor_line_of(offset, from_line);
  return {line, walk(line, offset, std::numeric_limits<long>::max()).units};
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

SourceText::Walk SourceText::walk(long editor_line, std::size_t stop_byte, long stop_units) const {
  Walk w{editor_starts_[static_cast<std::size_t>(editor_line)], 0};
  stop_byte = std::min(stop_byte, bytes_.size());
  const auto line_end_at = [&](std::size_t at) { return bytes_[at] == '\n' || bytes_[at] == '\r'; };
  if (encoder_.utf8()) {
    while (w.byte < stop_byte && w.units < stop_units && !line_end_at(w.byte)) {
      const Utf8Char c = utf8_char_at(bytes_, w.byte);
      const long units = units_of(c.code_point);
      // A position inside a character stands for the character's start.
      if (w.units + units > stop_units || w.byte + c.len > stop_byte) break;
      w.byte += c.len;
      w.units += units;
    }
    return w;
  }
  auto odd =
      std::lower_bound(odd_.begin(), odd_.end(), w.byte, [](const Odd& o, std::size_t at) { return o.byte < at; });
  while (w.byte < stop_byte && w.units < stop_units && !line_end_at(w.byte)) {
    long units = byte_units_[static_cast<unsigned char>(bytes_[w.byte])];
    if (odd != odd_.end() && odd->byte == w.byte) units = units_of((odd++)->code_point);
    if (w.units + units > stop_units) break;
    ++w.byte;
    w.units += units;
  }
  return w;
}

Position SourceText::position_of(std::size_t offset) const {
  offset = std::min(offset, bytes_.size());
  const long line = editor_line_of(offset);
  return {line, walk(line, offset, std::numeric_limits<long>::max()).units};
}

std::size_t SourceText::offset_of(const Position& p) const {
  if (p.line < 0) return 0;
  if (static_cast<std::size_t>(p.line) >= editor_starts_.size()) return bytes_.size();
  return walk(p.line, bytes_.size(), std::max(p.character, 0L)).byte;
}

}  // namespace tool::lsp
