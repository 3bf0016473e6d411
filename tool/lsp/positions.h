// positions.h - the document as the editor holds it (Unicode text) and as
// the help source holds it (code page bytes), and positions between them.
//
// The editor sends the text as Unicode; the checks and stage one read code
// page bytes. Each character is turned into the byte of the code page that
// shows it (ASCII, control bytes included, stays as it is; with --codepage
// utf-8 the text's own UTF-8 bytes). A character the code page lacks
// becomes the byte of its own value when it is below U+0100 (what an editor
// shows for a byte it read as Latin-1) and '?' otherwise, which the
// document names as a finding (not-in-code-page).
//
// A finding's place is a 1-based line of stage one (lines end at LF) and a
// 1-based byte column; an LSP position is a 0-based line (lines end at CR
// LF, LF or CR) and a column counted in the negotiated units (UTF-16 code
// units unless the client offers UTF-8 or UTF-32). The byte offset in the
// encoded source is the link between the two.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tool::lsp {

enum class PositionEncoding { kUtf8, kUtf16, kUtf32 };

struct Position {
  long line = 0;       // 0-based
  long character = 0;  // 0-based, in the negotiated units
};

// Unicode characters to the bytes of one code page.
class CodePageEncoder {
 public:
  // nullptr when the system cannot convert from this code page.
  static std::unique_ptr<CodePageEncoder> open(int code_page);

  // The bytes of one character (its code point); false when the code page
  // lacks it and '?' stands in its place.
  bool append(char32_t code_point, std::string& out) const;

 private:
  bool utf8_ = false;
  std::unordered_map<char32_t, char> bytes_;  // above U+007F
};

// One character of UTF-8 text at `at`: its code point and length (1 with
// U+FFFD for a byte that begins no well-formed sequence).
struct Utf8Char {
  char32_t code_point;
  std::size_t len;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t at);

// The encoded text and the two kinds of lines over it.
class SourceText {
 public:
  SourceText(std::string text, const CodePageEncoder& encoder, PositionEncoding units);

  const std::string& text() const { return text_; }    // as the editor sent it (UTF-8)
  const std::string& bytes() const { return bytes_; }  // as the help source holds it
  // The characters that became '?': the byte in bytes() and the character.
  struct Lacking {
    std::size_t byte;
    char32_t code_point;
  };
  const std::vector<Lacking>& lacking() const { return lacking_; }

  // Byte offset of a finding's place: the line's start plus column - 1,
  // at most the line's end. A line past the last is the end of the source.
  std::size_t offset_of(long line, long column) const;
  // The first byte of a stage-one line and the end of its bytes (before
  // its CR LF or LF).
  std::size_t line_start(long line) const;
  std::size_t line_end(long line) const;
  // The 1-based stage-one line that holds the byte.
  long line_of(std::size_t offset) const;
  long line_count() const { return static_cast<long>(stage_starts_.size()); }

  Position position_of(std::size_t offset) const;
  std::size_t offset_of(const Position& position) const;
  // The offset into text() of the position (for edits of the text).
  std::size_t text_offset_of(const Position& position) const;

 private:
  // Walks the editor line that holds `line`'s characters up to the byte
  // offset or the position, whichever the caller gives.
  struct Walk {
    std::size_t byte;
    std::size_t text;
    long units;
  };
  Walk walk(long lsp_line, std::size_t stop_byte, long stop_units) const;
  long units_of(char32_t code_point) const;

  std::string text_;
  std::string bytes_;
  const CodePageEncoder& encoder_;
  PositionEncoding units_;
  std::vector<Lacking> lacking_;
  std::vector<std::size_t> stage_starts_;     // byte offsets of stage-one lines
  std::vector<std::size_t> lsp_byte_starts_;  // byte offsets of editor lines
  std::vector<std::size_t> lsp_text_starts_;  // their offsets in text_
};

}  // namespace tool::lsp
