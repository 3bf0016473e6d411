// html_page.h - the page that `export --html` writes: one self-contained
// HTML file (its style inline, no scripts, nothing fetched) with a contents
// list by key and, for each record, its window drawn on an 80 x 25 screen
// beside that record's findings.
//
// Geometry: each screen is a box exactly 80ch wide and 25 rows high of a
// monospace font (DejaVu Sans Mono first, whose box characters join at a
// line height of 1.17em); row r is the r-th line of the box and column c
// lies at c ch. Each frame cell is a span of its own (class "f"), runs of
// the window's inside share one (class "w").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/drawing/screen.h"

namespace tool {

std::string html_escape(std::string_view text);

// The page's head, style and title.
std::string html_head(std::string_view title);
std::string html_tail();

// One screen as the page shows it.
std::string html_screen(const Screen& screen, std::uint32_t record);

}  // namespace tool
