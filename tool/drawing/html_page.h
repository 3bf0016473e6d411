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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/drawing/screen.h"

namespace tool {

// `text` with & < > " as character references.
void append_escaped(std::string& out, std::string_view text);
std::string html_escape(std::string_view text);

// The page's head, style and title; `script` (may be "") goes in the head.
std::string html_head(std::string_view title, std::string_view script = "");
std::string html_tail();

// One screen as the page shows it: `window` nullptr when the record's
// window cells hold no numbers (a blank screen). `lines` holds the text's
// lines as UTF-8 (TextDecoder::line), their characters counted as
// split_utf8 counts them.
void append_screen(std::string& out, const Window* window, const std::vector<std::string>& lines,
                   std::uint32_t record);

// The index page's search: a box, the list of hits and the script that
// loads `index_script` (a file that sets window.tavrelhIndex to an array of
// [record, key, page file, text]) at the first search.
std::string html_search(std::string_view index_script);

// `text` as a JSON string, quoted, as nlohmann::json's dump writes it
// without escaping what is not ASCII (error_handler_t::replace: a byte that
// is no UTF-8 becomes U+FFFD).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tool
