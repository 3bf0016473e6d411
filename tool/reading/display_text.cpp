// display_text.cpp - decoding help texts for the screen.
#include "tool/reading/display_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/bytes.h"

namespace tool {

namespace {

// Turns help text bytes of one code page into UTF-8 and finds what in them the screen cannot show.
// A TextDecoder holds the platform decoder for its code page and every conversion goes through it.
// Single lines have control bytes masked after decoding and can then be split into characters,
// while whole texts are decoded piece by piece between CR LF pairs. The search for unshowable
// bytes works on the raw text, so the places it reports are byte offsets in the input and not in
// the UTF-8.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Length by the lead byte alone: 0xC3 gives 2, 0xE2 gives 3. A stray continuation byte or 0xF8 and
// above gives 1, so loops that step by it always advance.
std::size_t utf8_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

std::string hex_byte(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", c);  // NOLINT(cert-err33-c): it fits
  return buf;
}

// How many characters split_utf8 makes of the bytes, without making them.
std::size_t utf8_characters(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) {
    i += std::min(utf8_len(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
  }
  return n;
}

// Whether the bytes are well-formed UTF-8, and whether they hold a
// character of two bytes or more.
struct Utf8Form {
  bool well_formed = true;
  bool multi = false;
};

Utf8Form utf8_form(std::string_view bytes) {
  Utf8Form form;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = utf8_len(lead);
    if (n == 1) {
      if (lead >= 0x80) return {false, form.multi};
      ++i;
      continue;
    }
    if (i + n > bytes.size()) return {false, form.multi};
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return {false, form.multi};
    }
    form.multi = true;
    i += n;
  }
  return form;
}

// ==== Fast paths: a line at once ====
// Paths::kFast skips the byte-by-byte look (decoding, the byte loops of
// Scan) for the lines these clear; Paths::kDecoding never uses them.

// Whether the line holds no byte above 127: one character per byte in
// every code page and in UTF-8. Eight bytes a step.
bool all_ascii(std::string_view line) {
  if (line.size() < 8) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  // The last step takes the line's last eight bytes, over bytes already seen.
  for (std::size_t i = 0;; i += 8) {
    const std::size_t at = std::min(i, line.size() - 8);
    if ((common::load_le64(line.data() + at) & common::kByteHighBits) != 0) return false;
    if (at == line.size() - 8) return true;
  }
}

// Whether every byte of the line is printable ASCII, 0x20 to 0x7E: no
// control byte, none that a code page lacks, nothing that looks like
// UTF-8. Eight bytes a step: a byte below 0x20 sets a top bit in `low`,
// 0x7F one in `del`, a byte above 127 its own (the masks may mark a byte
// after a marked one too, which does not change whether any is marked).
bool all_printable_ascii(std::string_view line) {
  if (line.size() < 8) {
    return std::none_of(line.begin(), line.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return is_control(b) || b >= 0x80;
    });
  }
  // The last step takes the line's last eight bytes, over bytes already seen.
  for (std::size_t i = 0;; i += 8) {
    const std::size_t at = std::min(i, line.size() - 8);
    const std::uint64_t word = common::load_le64(line.data() + at);
    const std::uint64_t low = (word - common::kByteOnes * 0x20) & ~word;
    const std::uint64_t del = common::bytes_equal(word, 0x7F);
    if (((word | low | del) & common::kByteHighBits) != 0) return false;
    if (at == line.size() - 8) return true;
  }
}

}  // namespace

// The numbers must match exactly; only the UTF-8 spellings ignore case, so "UTF8" is taken and
// "cp437" is not.
std::optional<int> parse_code_page(std::string_view name) {
  if (name == "437") return 437;
  if (name == "850") return 850;
  if (name == "1252") return 1252;
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "utf-8" || lower == "utf8") return platform::kCodePageUtf8;
  return std::nullopt;
}

std::string code_page_name(int code_page) {
  return code_page == platform::kCodePageUtf8 ? "utf-8" : std::to_string(code_page);
}

std::unique_ptr<TextDecoder> TextDecoder::open(int code_page, Paths paths) {
  std::unique_ptr<platform::CodePageDecoder> decoder = platform::CodePageDecoder::open(code_page);
  if (!decoder) return nullptr;
  std::unique_ptr<TextDecoder> out(new TextDecoder(code_page, paths, std::move(decoder)));
  if (paths == Paths::kFast && code_page != platform::kCodePageUtf8) {
    // Each byte decoded once: where every one gives one character (or one
    // replacement), a line's width is its length and its bad bytes those
    // of the table.
    out->one_per_byte_ = true;
    for (int b = 0; b < 256; ++b) {
      const platform::Decoded decoded = out->decoder_->decode(std::string(1, static_cast<char>(b)));
      out->bad_[static_cast<std::size_t>(b)] = decoded.bad_bytes > 0;
      out->utf8_[static_cast<std::size_t>(b)] = decoded.utf8;
      if (utf8_characters(decoded.utf8) != 1) out->one_per_byte_ = false;
    }
  }
  return out;
}

std::vector<std::string> split_utf8(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = std::min(utf8_len(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    out.emplace_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// The bytes as UTF-8: a line of printable ASCII as it is, in a one-byte
// code page from the table, else decoded.
std::string TextDecoder::decoded(std::string_view bytes) {
  if (paths_ == Paths::kFast && all_printable_ascii(bytes)) return std::string(bytes);
  if (!one_per_byte_) return decoder_->decode(bytes).utf8;
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const char c : bytes) utf8 += utf8_[static_cast<unsigned char>(c)];
  return utf8;
}

std::string TextDecoder::line(std::string_view bytes) {
  std::string utf8 = decoded(bytes);
  for (char& c : utf8) {
    if (is_control(static_cast<unsigned char>(c))) c = '?';
  }
  return utf8;
}

std::vector<std::string> TextDecoder::characters(std::string_view line_bytes) { return split_utf8(line(line_bytes)); }

std::size_t TextDecoder::measured_width(std::string_view line_bytes) {
  if (paths_ == Paths::kDecoding) return characters(line_bytes).size();
  if (all_ascii(line_bytes)) return line_bytes.size();
  return utf8_characters(decoder_->decode(line_bytes).utf8);
}

std::string TextDecoder::text(std::string_view bytes) {
  std::string out;
  bool first = true;
  std::size_t at = 0;
  while (at <= bytes.size() && !bytes.empty()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (!first) out += '\n';
    first = false;
    out += decoded(bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return out;
}

bool has_utf8_sequences(std::string_view bytes) {
  const Utf8Form form = utf8_form(bytes);
  return form.well_formed && form.multi;
}

std::optional<std::string> TextDecoder::unshowable(std::string_view text) {
  std::optional<Unshowable> found = find_unshowable(text);
  if (!found) return std::nullopt;
  return std::move(found->message);
}

std::optional<TextDecoder::Unshowable> TextDecoder::find_unshowable(std::string_view text) {
  Scan scan(*this);
  for_each_text_line(text, [&](std::string_view line) { scan.add_line(line); });
  return scan.result();
}

// ==== A text line by line ====

void TextDecoder::Scan::add_line(std::string_view line) {
  if (decoder_->paths_ == Paths::kDecoding || !all_printable_ascii(line)) {
    add_bad_bytes(line);
    add_bytes(line);
  }
  at_ += line.size() + 2;  // and the CR LF before the next line
  ++lines_;
}

// The bytes the code page cannot decode: from the table where it has one,
// else by decoding the line.
void TextDecoder::Scan::add_bad_bytes(std::string_view line) {
  if (decoder_->one_per_byte_) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (decoder_->bad_[c] && bad_bytes_++ == 0) first_bad_ = place(i, line);
    }
    return;
  }
  const platform::Decoded decoded = decoder_->decoder_->decode(line);
  if (decoded.bad_bytes == 0) return;
  if (bad_bytes_ == 0) first_bad_ = place(decoded.first_bad, line);
  bad_bytes_ += decoded.bad_bytes;
}

// Control bytes (a line holds no line end: each counts), the first byte
// above 127, and whether the lines read as UTF-8.
void TextDecoder::Scan::add_bytes(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (is_control(c) && controls_++ == 0) first_control_ = place(i, line);
    if (c >= 0x80 && !high_) {
      high_ = true;
      first_high_ = place(i, line);
    }
  }
  if (!utf8_) return;
  const Utf8Form form = utf8_form(line);
  utf8_ = form.well_formed;
  multi_ = multi_ || form.multi;
}

std::optional<TextDecoder::Unshowable> TextDecoder::Scan::result() const {
  if (bad_bytes_ == 0 && controls_ == 0 && !multi_) return std::nullopt;
  const std::string cp = code_page_name(decoder_->code_page_);
  const auto found = [](Unshowable::Kind kind, const Place& p, std::string message) {
    return Unshowable{kind, p.at, std::move(message), p.line, p.column};
  };
  if (bad_bytes_ > 0) {
    return found(Unshowable::kBadByte, first_bad_,
                 std::to_string(bad_bytes_) + " byte(s) that code page " + cp + " cannot show, the first " +
                     hex_byte(first_bad_.byte) + " at byte " + std::to_string(first_bad_.at) + " of the text");
  }
  if (controls_ > 0) {
    std::string message = "control byte " + hex_byte(first_control_.byte) + " at byte " +
                          std::to_string(first_control_.at) + " of the text: no character on the screen";
    if (controls_ > 1) message.append(" (and ").append(std::to_string(controls_ - 1)).append(" more in the text)");
    return found(Unshowable::kControlByte, first_control_, std::move(message));
  }
  if (decoder_->code_page_ != platform::kCodePageUtf8 && utf8_ && multi_) {
    return found(
        Unshowable::kLooksLikeUtf8, first_high_,
        "the text looks like UTF-8, which code page " + cp + " shows as other characters" + std::string(kUtf8Hint));
  }
  return std::nullopt;
}

}  // namespace tool
