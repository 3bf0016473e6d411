// caret.h - control bytes of quoted help source text in caret notation, so
// that a message never sends a carriage return, a TAB or an escape to the
// terminal: a byte below 0x20 as '^' and the byte plus 0x40 (^M for CR, ^I
// for TAB, ^@ for NUL), DEL as ^?. Every other byte passes as it is.
#pragma once

#include <string>
#include <string_view>

namespace common {

inline bool needs_caret(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// Appends `text` to `out` in caret notation.
inline void append_caret(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (!needs_caret(c)) {
      out += c;
      continue;
    }
    out += '^';
    out += c == 0x7F ? '?' : static_cast<char>(static_cast<unsigned char>(c) + 0x40);
  }
}

inline std::string caret_notation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_caret(out, text);
  return out;
}

// The text in single quotes, in caret notation: how messages quote bytes
// of a help source.
inline std::string caret_quoted(std::string_view text) {
  std::string out = "'";
  append_caret(out, text);
  out += '\'';
  return out;
}

}  // namespace common
