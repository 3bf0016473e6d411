// html_page.h - the pieces of what `export --html` writes: a page (its style
// inline, nothing fetched) with a contents list by key and, for each
// record, its window drawn on an 80 x 25 screen beside that record's
// findings; and for a site the index page with its search. Each piece is
// appended to the page being built.
//
// Geometry: each screen is a box exactly 80ch wide and 25 rows of 1.17em
// high in a monospace font (DejaVu Sans Mono first); row r starts at
// r * 1.17em, column c at c ch. The window is one box over its rectangle's
// cells (class "win", its place in the custom properties --t, --l, --h,
// --w), its frame a CSS border through the middle of the outer cells, as
// the box characters run. The text is one block (class "text") from the
// cell inside the top left corner, one line per row: what the frame cuts
// off stands greyed (class "cut") one cell outside the frame, to the right
// of the row and below the bottom frame row.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tool/drawing/screen.h"

namespace tool {

// A page's text as it is built: appended to piece by piece, a piece of a
// size known where it is written copied in place, without a call.
class Html {
 public:
  Html& operator<<(std::string_view piece) {
    room(piece.size());
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): room() made room, so end_ is no null pointer
    if (!piece.empty()) std::memcpy(end_, piece.data(), piece.size());
    end_ += piece.size();
    return *this;
  }
  Html& operator<<(char c) {
    room(1);
    *end_++ = c;
    return *this;
  }
  // The decimal digits of `n`, and its sign.
  void number(long long n) {
    room(kMostDigits);
    end_ = std::to_chars(end_, end_ + kMostDigits, n).ptr;
  }
  // One byte more at `at`, the bytes from there on moved up.
  void insert(std::size_t at, char c);

  // Its bytes (never a null pointer, also when empty: writers copy from it).
  std::string_view view() const { return begin_ ? std::string_view(begin_.get(), size()) : std::string_view(""); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_.get()); }
  char operator[](std::size_t i) const { return begin_[i]; }
  void clear() { end_ = begin_.get(); }
  // Back to its first `n` bytes.
  void truncate(std::size_t n) { end_ = begin_.get() + n; }

 private:
  static constexpr std::size_t kMostDigits = 20;
  void room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - end_) < n) grow(n);
  }
  void grow(std::size_t n);

  std::unique_ptr<char[]> begin_;
  char* end_ = nullptr;
  char* limit_ = nullptr;
};

// `text` with & < > " as character references.
void append_escaped(Html& out, std::string_view text);
std::string html_escape(std::string_view text);

// The page's head, style and title; `script` (may be "") goes in the head.
std::string html_head(std::string_view title, std::string_view script = "");
std::string html_tail();

// One screen as the page shows it: `window` nullptr when the record's
// window cells hold no numbers (a blank screen). `lines` holds the text's
// lines as UTF-8 (TextDecoder::line), their characters counted as
// split_utf8 counts them.
void append_screen(Html& out, const Window* window, const std::vector<std::string>& lines, std::uint32_t record);

// The index page's search: a box, the list of hits and the script that
// loads `index_script` (a file that sets window.tavrelhIndex to an array of
// [record, key, page file, text]) at the first search.
std::string html_search(std::string_view index_script);

// `text` as a JSON string, quoted, as nlohmann::json's dump writes it
// without escaping what is not ASCII (error_handler_t::replace: a byte that
// is no UTF-8 becomes U+FFFD).
void append_json_string(Html& out, std::string_view text);

}  // namespace tool
