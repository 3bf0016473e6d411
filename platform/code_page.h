// code_page.h - text in a DOS or Windows code page turned into UTF-8, for
// showing help texts. The code pages are named by their Windows numbers
// (437, 850, 1252, 65001 for UTF-8), as the Windows face hands them on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr int kCodePageUtf8 = 65001;

struct Decoded {
  std::string utf8;           // U+FFFD in place of each byte that could not be decoded
  std::size_t bad_bytes = 0;  // how many bytes could not be decoded
  std::size_t first_bad = 0;  // offset of the first of them in the input
};

class CodePageDecoder {
 public:
  // nullptr when the system cannot convert from this code page.
  static std::unique_ptr<CodePageDecoder> open(int code_page);
  virtual ~CodePageDecoder() = default;

  virtual Decoded decode(std::string_view bytes) = 0;
};

}  // namespace platform
