// code_page.cpp - code page conversion through iconv (glibc's converters).
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

const char* iconv_name(int code_page) {
  switch (code_page) {
    case 437:
      return "CP437";
    case 850:
      return "CP850";
    case 1252:
      return "CP1252";
    case kCodePageUtf8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

class IconvDecoder final : public CodePageDecoder {
 public:
  explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
  ~IconvDecoder() override { iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  Decoded decode(std::string_view bytes) override {
    Decoded out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buf[1024];
    while (in_left > 0) {
      char* to = buf;
      std::size_t to_left = sizeof buf;
      const std::size_t rc = iconv(cd_, &in, &in_left, &to, &to_left);
      out.utf8.append(buf, static_cast<std::size_t>(to - buf));
      if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // EILSEQ, or EINVAL for a sequence cut off at the end: one byte is
      // replaced and the conversion goes on after it.
      if (out.bad_bytes++ == 0) out.first_bad = bytes.size() - in_left;
      out.utf8 += kReplacement;
      ++in;
      --in_left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::unique_ptr<CodePageDecoder> CodePageDecoder::open(int code_page) {
  const char* name = iconv_name(code_page);
  if (name == nullptr) return nullptr;
  iconv_t cd = iconv_open("UTF-8", name);
  // iconv_open says it failed by this value alone.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;  // NOLINT(performance-no-int-to-ptr)
  return std::make_unique<IconvDecoder>(cd);
}

}  // namespace platform
