// screen.cpp - drawing a help window on the 80 x 25 screen.
#include "tool/drawing/screen.h"

#include <algorithm>

#include "platform/terminal_sequences.h"

namespace tool {

namespace {

// Strings rather than single chars, because a box character takes three bytes in UTF-8 yet fills
// one cell.
struct Glyphs {
  const char* top_left;
  const char* top_right;
  const char* bottom_left;
  const char* bottom_right;
  const char* horizontal;
  const char* vertical;
};

constexpr Glyphs kBox = {"┌", "┐", "└", "┘", "─", "│"};
constexpr Glyphs kAsciiGlyphs = {"+", "+", "+", "+", "-", "|"};

// Expects a cell on the frame: whatever is on neither the top nor the bottom row comes out as a
// vertical. Corners are tested before edges, and top before bottom, so a window one row high shows
// the two top corners.
const char* frame_glyph(const Window& w, long row, long col, const Glyphs& g) {
  const bool top = row == w.top;
  const bool bottom = row == w.bottom;
  const bool left = col == w.left;
  const bool right = col == w.right;
  if (top && left) return g.top_left;
  if (top && right) return g.top_right;
  if (bottom && left) return g.bottom_left;
  if (bottom && right) return g.bottom_right;
  if (top || bottom) return g.horizontal;
  return g.vertical;
}

bool on_screen(long row, long col) { return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenColumns; }

using platform::vt::kReset;

std::string_view colour_of(CellKind kind) {
  switch (kind) {
    case CellKind::kBlank:
      return kReset;
    case CellKind::kFrame:
      return platform::vt::kWindowFrameColour;
    case CellKind::kInside:
    case CellKind::kText:
      return platform::vt::kWindowInsideColour;
  }
  return kReset;
}

}  // namespace

Screen draw_window(const Window& w, const std::vector<std::vector<std::string>>& lines, FrameStyle style) {
  Screen screen;
  // Returns before `clipped` is set, which is why screen_note has to ask for an empty window
  // separately.
  if (w.empty()) return screen;
  const Glyphs& g = style == FrameStyle::kBox ? kBox : kAsciiGlyphs;
  screen.clipped = !w.fits();
  // Only the window's cells on the screen: a table written by another
  // program may hold corners of 18 digits.
  const long last_row = std::min<long>(w.bottom, kScreenRows - 1);
  const long last_col = std::min<long>(w.right, kScreenColumns - 1);
  for (long row = std::max(w.top, 0L); row <= last_row; ++row) {
    for (long col = std::max(w.left, 0L); col <= last_col; ++col) {
      ScreenCell& cell = screen.cells[row][col];
      // Compared with the window's own corners, not the clamped ones, so a side that lies off the
      // screen leaves no frame line at the screen's edge.
      const bool frame = row == w.top || row == w.bottom || col == w.left || col == w.right;
      cell.kind = frame ? CellKind::kFrame : CellKind::kInside;
      cell.glyph = frame ? frame_glyph(w, row, col, g) : " ";
    }
  }
  // Window 5,10-8,39 has 2 inside rows (6 and 7) and 28 inside columns (11 to 38); further text is
  // left out. A window one row high has -1 inside rows, and the signed comparison then skips the
  // loop.
  for (std::size_t i = 0; i < lines.size() && static_cast<long>(i) < w.inside_rows(); ++i) {
    const long row = w.top + 1 + static_cast<long>(i);
    for (std::size_t k = 0; k < lines[i].size() && static_cast<long>(k) < w.inside_columns(); ++k) {
      const long col = w.left + 1 + static_cast<long>(k);
      // Skips rather than stops: with a left corner of -5 the first characters are off the screen,
      // but later ones come into view.
      if (!on_screen(row, col)) continue;
      screen.cells[row][col] = ScreenCell{lines[i][k], CellKind::kText};
    }
  }
  return screen;
}

std::string plain_rows(const Screen& screen) {
  std::string out;
  for (const auto& row : screen.cells) {
    for (const ScreenCell& cell : row) out += cell.glyph;
    out += '\n';
  }
  return out;
}

std::string coloured_rows(const Screen& screen) {
  std::string out;
  for (const auto& row : screen.cells) {
    // Starting from the reset state matches the reset before the line end, so each row stands by
    // itself and the blue does not run past its last cell.
    std::string_view current = kReset;
    for (const ScreenCell& cell : row) {
      const std::string_view colour = colour_of(cell.kind);
      // Writes a colour where it changes. Row 6 of window 5,10-8,39 gets four sequences: frame at
      // column 10, inside at 11, frame at 39 and reset at 40.
      if (colour != current) {
        out += colour;
        current = colour;
      }
      out += cell.glyph;
    }
    // Needed when the window reaches the last column, since no blank cell has then brought the
    // reset.
    if (current != kReset) out += kReset;
    out += '\n';
  }
  return out;
}

std::string screen_note(const Window& window, const Screen& screen) {
  if (window.empty()) return "window " + window.text() + " is empty: nothing is drawn\n";
  if (screen.clipped) return "window " + window.text() + " does not fit the 80 x 25 screen: drawn clipped\n";
  return "";
}

}  // namespace tool
