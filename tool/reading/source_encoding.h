// source_encoding.h - a help source written in UTF-8 (as Linux editors write
// it) turned into the bytes of the library's code page, which the
// applications read. Line ends and every other ASCII byte stay as they are,
// so lines and their numbers do not change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/code_page.h"

namespace tool {

// A place in the source that cannot be converted: 1-based line, and the
// 1-based column counted in characters.
struct EncodingFault {
  long line = 0;
  long column = 0;
  bool not_utf8 = false;  // bytes that are no UTF-8; else a character the code page lacks
  std::string message;
};

struct Encoded {
  std::string bytes;                  // the source in the code page, when there are no faults
  std::vector<EncodingFault> faults;  // in source order
};

class SourceEncoder {
 public:
  // nullptr when the system cannot convert from this code page (or it is no
  // single-byte code page other than UTF-8 itself, which needs no table).
  static std::unique_ptr<SourceEncoder> open(int code_page);

  // The UTF-8 source in the code page. A byte order mark at the start is
  // dropped.
  Encoded encode(std::string_view utf8) const;

 private:
  explicit SourceEncoder(int code_page) : code_page_(code_page) {}

  int code_page_;
  // Each character the code page holds (its UTF-8 bytes), to its byte; the
  // lowest byte wins where two show the same character.
  std::unordered_map<std::string, char> bytes_of_;
};

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4),
// 0 when it is not one (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a cut-off sequence).
std::size_t utf8_sequence_len(std::string_view s);

}  // namespace tool
