// html_page.h - the page that `export --html` writes: one self-contained
// HTML file (its style inline, no scripts, nothing fetched) with a contents
// list by key and, for each record, its window drawn on an 80 x 25 screen
// beside that record's findings.
//
// Geometry: each screen is a box exactly 80ch wide and 25 rows high of a
// monospace font; row r is the r-th line of the box and column c lies at
// c ch. Frame cells are inline blocks of exactly 1ch, so that a font that
// lacks the box characters cannot move the frame; text runs are plain text
// in the same monospace font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/screen.h"

namespace tool {

std::string html_escape(std::string_view text);

// The page's head, style and title.
std::string html_head(std::string_view title);
std::string html_tail();

// One screen as the page shows it.
std::string html_screen(const Screen& screen, std::uint32_t record);

}  // namespace tool
