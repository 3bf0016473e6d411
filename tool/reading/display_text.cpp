// display_text.cpp - decoding help texts for the screen.
#include "tool/reading/display_text.h"

#include <algorithm>
#include <cstdio>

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
  std::snprintf(buf, sizeof buf, "0x%02X", c);
  return buf;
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

std::unique_ptr<TextDecoder> TextDecoder::open(int code_page) {
  std::unique_ptr<platform::CodePageDecoder> decoder = platform::CodePageDecoder::open(code_page);
  if (!decoder) return nullptr;
  return std::unique_ptr<TextDecoder>(new TextDecoder(code_page, std::move(decoder)));
}

std::vector<std::string> split_utf8(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = utf8_len(static_cast<unsigned char>(utf8[i]));
    // A sequence cut off at the end keeps the bytes that are left, so the pieces joined always
    // give the input back.
    if (i + n > utf8.size()) n = utf8.size() - i;
    out.emplace_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

std::string TextDecoder::line(std::string_view bytes) {
  std::string utf8 = decoder_->decode(bytes).utf8;
  for (char& c : utf8) {
    // Masking single bytes after decoding is sound because every byte of a multi-byte UTF-8
    // character is 0x80 or above. CR and LF turn into '?' too, hence the line must come without
    // its end.
    if (is_control(static_cast<unsigned char>(c))) c = '?';
  }
  return utf8;
}

std::vector<std::string> TextDecoder::characters(std::string_view line_bytes) {
  return split_utf8(line(line_bytes));
}

std::string TextDecoder::text(std::string_view bytes) {
  std::string out;
  bool first = true;
  std::size_t at = 0;
  // `<=` lets a final CR LF count: for "a\r\n" the second round starts at 3, the size, and adds
  // the LF before an empty piece, giving "a\n". Empty input gives "".
  while (at <= bytes.size() && !bytes.empty()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (!first) out += '\n';
    first = false;
    out += decoder_->decode(bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)).utf8;
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return out;
}

bool has_utf8_sequences(std::string_view bytes) {
  bool multi = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = utf8_len(lead);
    if (n == 1) {
      // A length of 1 for a high byte means it cannot start a character, so the text is not UTF-8.
      if (lead >= 0x80) return false;
      ++i;
      continue;
    }
    if (i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    multi = true;
    i += n;
  }
  // Plain ASCII ends here with false, since it reads the same either way and says nothing about
  // UTF-8.
  return multi;
}

std::optional<std::string> TextDecoder::unshowable(std::string_view text) {
  std::optional<Unshowable> found = find_unshowable(text);
  if (!found) return std::nullopt;
  return std::move(found->message);
}

// Reports one finding, in order of weight: bytes the code page lacks, then control bytes, then the
// look of UTF-8. A later check runs only when the earlier ones found nothing.
std::optional<TextDecoder::Unshowable> TextDecoder::find_unshowable(std::string_view text) {
  const platform::Decoded decoded = decoder_->decode(text);
  const std::string cp = code_page_name(code_page_);
  if (decoded.bad_bytes > 0) {
    return Unshowable{Unshowable::kBadByte, decoded.first_bad,
                      std::to_string(decoded.bad_bytes) + " byte(s) that code page " + cp + " cannot show, the first " +
                          hex_byte(static_cast<unsigned char>(text[decoded.first_bad])) + " at byte " +
                          std::to_string(decoded.first_bad) + " of the text"};
  }
  std::optional<std::size_t> first_control;
  std::size_t controls = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only CR directly followed by LF is a line end; a lone CR or LF counts as a control byte.
    // "a\rb\n" has two, the first at byte 1.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (is_control(c)) {
      if (!first_control) first_control = i;
      ++controls;
    }
  }
  if (first_control) {
    const std::size_t i = *first_control;
    std::string message = "control byte " + hex_byte(static_cast<unsigned char>(text[i])) + " at byte " +
                          std::to_string(i) + " of the text: no character on the screen";
    if (controls > 1) message.append(" (and ").append(std::to_string(controls - 1)).append(" more in the text)");
    return Unshowable{Unshowable::kControlByte, i, std::move(message)};
  }
  // The bytes C3 A9 are one character in UTF-8 but two valid ones in 1252, so the decoder has
  // nothing to complain of and only this check notices.
  if (code_page_ != platform::kCodePageUtf8 && has_utf8_sequences(text)) {
    const auto first = static_cast<std::size_t>(
        std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
        text.begin());
    return Unshowable{Unshowable::kLooksLikeUtf8, first,
                      "the text looks like UTF-8, which code page " + cp +
                          " shows as other characters" + std::string(kUtf8Hint)};
  }
  return std::nullopt;
}

}  // namespace tool
