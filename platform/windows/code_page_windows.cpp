// code_page_windows.cpp - code page conversion through the system's own
// tables: MultiByteToWideChar from the code page, WideCharToMultiByte to
// UTF-8. A stretch that does not convert is gone through a character at a
// time, so that each byte that cannot be decoded becomes one U+FFFD, as
// with iconv on Linux.
#include "platform/code_page.h"

#include <string>

#include "platform/windows/win32.h"

namespace platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr int kLongestCharacter = 4;                       // bytes, in UTF-8

class WindowsDecoder final : public CodePageDecoder {
 public:
  explicit WindowsDecoder(UINT code_page) : code_page_(code_page) {}

  Decoded decode(std::string_view bytes) override {
    Decoded out;
    if (append(bytes, out.utf8)) return out;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t len = 1;
      while (len <= kLongestCharacter && at + len <= bytes.size() && !append(bytes.substr(at, len), out.utf8)) ++len;
      if (len > kLongestCharacter || at + len > bytes.size()) {
        if (out.bad_bytes++ == 0) out.first_bad = at;
        out.utf8 += kReplacement;
        len = 1;
      }
      at += len;
    }
    return out;
  }

 private:
  // Appends `bytes` in UTF-8; false, appending nothing, when they do not
  // convert whole.
  bool append(std::string_view bytes, std::string& utf8) const {
    if (bytes.empty()) return true;
    const int len = static_cast<int>(bytes.size());
    const int wide_len = MultiByteToWideChar(code_page_, MB_ERR_INVALID_CHARS, bytes.data(), len, nullptr, 0);
    if (wide_len <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
    MultiByteToWideChar(code_page_, MB_ERR_INVALID_CHARS, bytes.data(), len, wide.data(), wide_len);
    // The bytes that a one-byte code page leaves undefined (0x81, 0x8D,
    // 0x8F, 0x90 and 0x9D of 1252) come back as the C1 control of the same
    // number; they cannot be shown, as iconv says of them too.
    if (code_page_ != CP_UTF8) {
      for (const wchar_t c : wide) {
        if (c >= 0x80 && c <= 0x9F) return false;
      }
    }
    const int utf8_len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
    if (utf8_len <= 0) return false;
    const std::size_t old = utf8.size();
    utf8.resize(old + static_cast<std::size_t>(utf8_len));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, utf8.data() + old, utf8_len, nullptr, nullptr);
    return true;
  }

  UINT code_page_;
};

}  // namespace

std::unique_ptr<CodePageDecoder> CodePageDecoder::open(int code_page) {
  switch (code_page) {
    case 437:
    case 850:
    case 1252:
    case kCodePageUtf8:
      break;
    default:
      return nullptr;
  }
  if (!IsValidCodePage(static_cast<UINT>(code_page))) return nullptr;
  return std::make_unique<WindowsDecoder>(static_cast<UINT>(code_page));
}

}  // namespace platform
