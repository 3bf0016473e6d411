// display_text.h - help text bytes as the screen shows them: decoded from the
// library's code page into characters (UTF-8 each), control bytes as '?',
// and what in a text the code page cannot show.
#pragma once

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
  // nullptr when the system cannot convert from this code page.
  static std::unique_ptr<TextDecoder> open(int code_page);

  int code_page() const { return code_page_; }
  // One string per character of the line (a text line without its line end).
  std::vector<std::string> characters(std::string_view line);
  // The line as UTF-8, control bytes shown as '?'.
  std::string line(std::string_view bytes);
  // The text as UTF-8 with its line ends as LF (for JSON).
  std::string text(std::string_view bytes);
  // What in a help text the screen cannot show, as a finding's words;
  // nullopt when it shows whole.
  std::optional<std::string> unshowable(std::string_view text);
  // The same with its kind and the byte of the text it is about (for the
  // UTF-8 look of the text, its first byte above 127), for findings that
  // point at a place.
  struct Unshowable {
    enum Kind { kBadByte, kControlByte, kLooksLikeUtf8 } kind;
    std::size_t at;
    std::string message;
  };
  std::optional<Unshowable> find_unshowable(std::string_view text);
  // How the UTF-8 look's message ends: the option that reads the text so.
  static constexpr std::string_view kUtf8Hint = " (--codepage utf-8?)";

 private:
  TextDecoder(int code_page, std::unique_ptr<platform::CodePageDecoder> decoder)
      : code_page_(code_page), decoder_(std::move(decoder)) {}

  int code_page_;
  std::unique_ptr<platform::CodePageDecoder> decoder_;
};

// The characters of a UTF-8 string, one string each.
std::vector<std::string> split_utf8(std::string_view utf8);

// True when the bytes are well-formed UTF-8 and hold at least one character
// of two bytes or more.
bool has_utf8_sequences(std::string_view bytes);

}  // namespace tool
