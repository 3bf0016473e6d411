// display_text.h - help text bytes as the screen shows them: decoded from the
// library's code page into characters (UTF-8 each), control bytes as '?',
// and what in a text the code page cannot show.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace tool {

// "437", "850", "1252", "utf-8" (or "utf8", any case) to the code page
// number; nullopt for anything else.
std::optional<int> parse_code_page(std::string_view name);
// "437", ..., "utf-8".
std::string code_page_name(int code_page);

class TextDecoder {
 public:
  // Which way a decoder measures text. kFast measures without decoding
  // where the code page gives every byte one character, and skips the
  // lines that hold only printable ASCII; kDecoding decodes every line and
  // looks at every byte: the plain rule that kFast must agree with.
  enum class Paths { kFast, kDecoding };

  // nullptr when the system cannot convert from this code page.
  static std::unique_ptr<TextDecoder> open(int code_page, Paths paths = Paths::kFast);

  int code_page() const { return code_page_; }
  bool utf8() const { return code_page_ == platform::kCodePageUtf8; }
  // One string per character of the line (a text line without its line end).
  std::vector<std::string> characters(std::string_view line);
  // How many characters the line takes on the screen: characters(line).size().
  // Inline for the code pages of one character a byte, where it is the
  // line's length.
  std::size_t width(std::string_view line) { return one_per_byte_ ? line.size() : measured_width(line); }
  // The line as UTF-8, control bytes shown as '?'.
  std::string line(std::string_view bytes);
  // The text as UTF-8 with its line ends as LF (for JSON).
  std::string text(std::string_view bytes);
  // What in a help text the screen cannot show, as a finding's words, with
  // its kind and the byte of the text it is about (for the UTF-8 look of
  // the text, its first byte above 127); nullopt when it shows whole.
  struct Unshowable {
    enum Kind { kBadByte, kControlByte, kLooksLikeUtf8 } kind;
    std::size_t at;
    std::string message;
    long line = 0;    // the text line of byte `at`, from 0,
    long column = 1;  // and its 1-based byte column there
  };
  std::optional<Unshowable> find_unshowable(std::string_view text);
  std::optional<std::string> unshowable(std::string_view text);
  // How the UTF-8 look's message ends: the option that reads the text so.
  static constexpr std::string_view kUtf8Hint = " (--source-encoding utf-8?)";

  // find_unshowable for a text handed over line by line, as a compile
  // reads it: the lines as text_lines() splits the text at each CR LF.
  class Scan {
   public:
    explicit Scan(TextDecoder& decoder) : decoder_(&decoder) {}
    void add_line(std::string_view line);
    std::optional<Unshowable> result() const;
    // Whether result() is nothing.
    bool shows_whole() const { return bad_bytes_ == 0 && controls_ == 0 && !(utf8_ && multi_ && !decoder_->utf8()); }

   private:
    void add_bad_bytes(std::string_view line);
    void add_bytes(std::string_view line);

    // A byte of the text: where it lies, on which line and what it is.
    struct Place {
      std::size_t at = 0;
      long line = 0;
      long column = 1;
      unsigned char byte = 0;
    };
    Place place(std::size_t i, std::string_view line) const {
      return {at_ + i, lines_, static_cast<long>(i) + 1, static_cast<unsigned char>(line[i])};
    }

    TextDecoder* decoder_;
    std::size_t at_ = 0;  // where in the text the next line begins
    long lines_ = 0;      // lines before it
    std::size_t bad_bytes_ = 0;
    Place first_bad_;
    std::size_t controls_ = 0;
    Place first_control_;
    Place first_high_;  // the first byte above 127
    bool high_ = false;
    bool utf8_ = true;    // every line well-formed UTF-8 so far
    bool multi_ = false;  // and one character of two bytes or more
  };

 private:
  std::size_t measured_width(std::string_view line);

  TextDecoder(int code_page, Paths paths, std::unique_ptr<platform::CodePageDecoder> decoder)
      : code_page_(code_page), paths_(paths), decoder_(std::move(decoder)) {}

  std::string decoded(std::string_view bytes);

  int code_page_;
  Paths paths_;
  std::unique_ptr<platform::CodePageDecoder> decoder_;
  // With kFast in a code page that gives each byte one character: the
  // bytes it cannot decode, from decoding each byte once.
  bool one_per_byte_ = false;
  std::array<bool, 256> bad_{};
  std::array<std::string, 256> utf8_{};  // each byte's UTF-8, as decoding it alone gives it
};

// Calls `each` with each line of a help text, split at each CR LF, the bytes
// between as they are: the lines of text_lines(), without the vector. A
// text of no bytes has no lines.
template <typename Each>
void for_each_text_line(std::string_view text, Each&& each) {
  if (text.empty()) return;
  for (;;) {
    const std::size_t end = text.find("\r\n");
    each(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 2);
  }
}

// The characters of a UTF-8 string, one string each.
std::vector<std::string> split_utf8(std::string_view utf8);

// True when the bytes are well-formed UTF-8 and hold at least one character
// of two bytes or more.
bool has_utf8_sequences(std::string_view bytes);

}  // namespace tool
