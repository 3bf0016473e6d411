// json_text.h - JSON written straight as text, for the answers that are too
// big to build as a tree first: strings escaped as nlohmann-json's dump
// escapes them (UTF-8 kept, bytes that are no UTF-8 replaced), numbers,
// and the positions and ranges of LSP. Objects are written with their keys
// in the order a tree of nlohmann-json gives them (sorted), so that what
// the server writes is the same either way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tool/lsp/positions.h"

namespace tool::lsp {

// Appends the JSON string of UTF-8 text: quoted and escaped; or only its
// characters, escaped, for a string written in pieces.
void append_json_string(std::string& out, std::string_view utf8);
void append_json_chars(std::string& out, std::string_view utf8);
void append_json_number(std::string& out, long long n);
// {"character":C,"line":L}
void append_json_position(std::string& out, const Position& p);
// {"end":{...},"start":{...}}
void append_json_range(std::string& out, const Position& start, const Position& end);

// JSON text handed on in pieces of about kPieceLen bytes: a writer appends
// to text() and calls flush_if_full() after each item.
class JsonPieces {
 public:
  using Sink = std::function<void(std::string_view)>;
  static constexpr std::size_t kPieceLen = std::size_t{1} << 16;

  explicit JsonPieces(const Sink& sink) : sink_(sink) { text_.reserve(kPieceLen + 4096); }
  JsonPieces(const JsonPieces&) = delete;
  JsonPieces& operator=(const JsonPieces&) = delete;
  ~JsonPieces() { flush(); }

  std::string& text() { return text_; }
  void flush_if_full() {
    if (text_.size() >= kPieceLen) flush();
  }
  void flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  const Sink& sink_;
  std::string text_;
};

}  // namespace tool::lsp
