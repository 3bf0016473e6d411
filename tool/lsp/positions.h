// positions.h - the document as the help source holds it (code page bytes,
// in one buffer with its line tables), positions between the editor's
// Unicode lines and the source's byte lines, and edits of the text in place.
//
// The editor sends the text as Unicode; the checks and stage one read code
// page bytes. Each character is turned into the byte of the code page that
// shows it (ASCII, control bytes included, stays as it is; with --codepage
// utf-8 the text's own UTF-8 bytes). A character the code page lacks
// becomes the byte of its own value when it is below U+0100 (what an editor
// shows for a byte it read as Latin-1) and '?' otherwise, which the
// document names as a finding (not-in-code-page). Only the bytes are kept:
// the editor's characters are the code page's characters of the bytes,
// but for the few bytes that stand for another character (a '?' or a
// byte of its own value), which are kept beside them.
//
// A finding's place is a 1-based line of stage one (lines end at LF) and a
// 1-based byte column; an LSP position is a 0-based line (lines end at CR
// LF, LF or CR) and a column counted in the negotiated units (UTF-16 code
// units unless the client offers UTF-8 or UTF-32). The byte offset in the
// encoded source is the link between the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// Unicode characters to the bytes of one code page, and back.
class CodePageEncoder {
 public:
  // nullptr when the system cannot convert from this code page.
  static std::unique_ptr<CodePageEncoder> open(int code_page);

  bool utf8() const { return utf8_; }
  // The bytes of one character (its code point); false when the code page
  // lacks it and '?' stands in its place.
  bool append(char32_t code_point, std::string& out) const;
  // The character a byte of the code page shows: the code page's own, or
  // the byte's value where the code page has none. (Not for UTF-8.)
  char32_t character_of(unsigned char byte) const { return characters_[byte]; }

 private:
  bool utf8_ = false;
  std::unordered_map<char32_t, char> bytes_;  // above U+007F
  std::array<char32_t, 256> characters_{};
};

// One character of UTF-8 text at `at`: its code point and length (1 with
// U+FFFD for a byte that begins no well-formed sequence).
struct Utf8Char {
  char32_t code_point;
  std::size_t len;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t at);

// The encoded text and the two kinds of lines over it. Offsets are kept in
// 32 bits: a document holds less than 4 GiB.
class SourceText {
 public:
  SourceText(std::string_view text, const CodePageEncoder& encoder, PositionEncoding units);

  // The most bytes a document holds.
  static constexpr std::size_t kMaxBytes = 0xFFFFFFFFu;

  const std::string& bytes() const { return bytes_; }  // as the help source holds it
  // The characters that became '?': the byte in bytes() and the character.
  struct Lacking {
    std::size_t byte;
    char32_t code_point;
  };
  std::vector<Lacking> lacking() const;
  std::size_t lacking_count() const;
  // Those of the bytes from `from` to `to`, at most `limit` of them.
  std::vector<Lacking> lacking(std::size_t from, std::size_t to, std::size_t limit) const;

  // The bytes an edit replaced, [from, old_to) before it, and the bytes now
  // in their place, [from, new_to).
  struct Replaced {
    std::size_t from = 0;
    std::size_t old_to = 0;
    std::size_t new_to = 0;
  };
  // Replaces the text between two positions (as LSP edits them: the end
  // before the start counts as the start) by `text` (UTF-8). Throws
  // std::length_error, the text unchanged, when the document would grow
  // past kMaxBytes.
  Replaced replace(const Position& start, const Position& end, std::string_view text);
  // The same for the bytes from `from` to `to` (offsets where positions
  // stand, `from` <= `to`).
  Replaced replace_bytes(std::size_t from, std::size_t to, std::string_view text);
  // The same for the whole text.
  Replaced replace_all(std::string_view text);

  // Byte offset of a finding's place: the line's start plus column - 1,
  // at most the line's end. A line past the last is the end of the source.
  std::size_t offset_of(long line, long column) const;
  // The first byte of a stage-one line and the end of its bytes (before
  // its CR LF or LF).
  std::size_t line_start(long line) const;
  std::size_t line_end(long line) const;
  // The 1-based stage-one line that holds the byte.
  long line_of(std::size_t offset) const;
  // Whether a stage-one line begins at the byte.
  bool starts_line(std::size_t offset) const;
  long line_count() const { return static_cast<long>(stage_starts_.size()); }

  Position position_of(std::size_t offset) const;
  std::size_t offset_of(const Position& position) const;
  // The editor line (0-based) that holds the byte.
  long editor_line_of(std::size_t offset) const;
  // The same, looked for from an editor line at or before the one that
  // holds the byte: quick for places taken in the order of the text.
  Position position_of(std::size_t offset, long from_line) const;
  long editor_line_of(std::size_t offset, long from_line) const;

 private:
  // A byte that stands for another character than the code page shows.
  struct Odd {
    std::uint32_t byte;
    char32_t code_point;
    bool lacking;  // it is the '?' of a character the code page lacks
  };
  // Encodes text to `out`, noting each odd byte with its offset plus `base`.
  void encode(std::string_view text, std::string& out, std::vector<Odd>& odd, std::size_t base) const;
  // Adds to the tables the line starts p with first <= p <= last.
  void collect_starts(std::size_t first, std::size_t last, std::vector<std::uint32_t>& stage,
                      std::vector<std::uint32_t>& editor) const;

  // Walks the editor line from its start up to the byte offset or the
  // units, whichever comes first: the byte reached and the units to it.
  struct Walk {
    std::size_t byte;
    long units;
  };
  Walk walk(long editor_line, std::size_t stop_byte, long stop_units) const;
  long units_of(char32_t code_point) const;

  std::string bytes_;
  const CodePageEncoder& encoder_;
  PositionEncoding units_;
  std::array<std::uint8_t, 256> byte_units_{};  // code pages: each byte's units
  std::vector<Odd> odd_;                        // by byte
  std::vector<std::uint32_t> stage_starts_;     // byte offsets of stage-one lines
  std::vector<std::uint32_t> editor_starts_;    // byte offsets of editor lines
};

}  // namespace tool::lsp
