// html_page.h - the pieces of what `export --html` writes: a page (its style
// inline, nothing fetched) with a contents list by key and, for each
// record, its window drawn on an 80 x 25 screen beside that record's
// findings; and for a site the index page with its search.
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

std::string html_escape(std::string_view text);

// The page's head, style and title; `script` (may be "") goes in the head.
std::string html_head(std::string_view title, std::string_view script = "");
std::string html_tail();

// One screen as the page shows it: `window` nullptr when the record's
// window cells hold no numbers (a blank screen). `lines` holds the text's
// lines, one string per character.
std::string html_screen(const Window* window, const std::vector<std::vector<std::string>>& lines,
                        std::uint32_t record);

// The index page's search: a box, the list of hits and the script that
// loads `index_script` (a file that sets window.tavrelhIndex to an array of
// [record, key, page file, text]) at the first search.
std::string html_search(std::string_view index_script);

}  // namespace tool
