// json_text.cpp - escaping and numbers of JSON text.
#include "tool/lsp/json_text.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace tool::lsp {

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  append_json_chars(out, s);
  out += '"';
}

void append_json_chars(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      // A run of plain ASCII in one piece.
      std::size_t end = i + 1;
      while (end < s.size()) {
        const auto e = static_cast<unsigned char>(s[end]);
        if (e < 0x20 || e >= 0x80 || e == '"' || e == '\\') break;
        ++end;
      }
      out.append(s.data() + i, end - i);
      i = end;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Char u = utf8_char_at(s, i);
      if (u.code_point == 0xFFFD && u.len == 1) {
        // Bytes that are no UTF-8: replaced as nlohmann-json replaces them.
        const std::string dumped =
            nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out.resize(start);
        out.append(dumped, 1, dumped.size() - 2);
        return;
      }
      out.append(s.data() + i, u.len);
      i += u.len;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
  }
}

void append_json_number(std::string& out, long long n) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_json_position(std::string& out, const Position& p) {
  out += "{\"character\":";
  append_json_number(out, p.character);
  out += ",\"line\":";
  append_json_number(out, p.line);
  out += '}';
}

void append_json_range(std::string& out, const Position& start, const Position& end) {
  out += "{\"end\":";
  append_json_position(out, end);
  out += ",\"start\":";
  append_json_position(out, start);
  out += '}';
}

}  // namespace tool::lsp
