// screen.h - a help window drawn on the 80 x 25 screen, as the application
// draws it: the record's rectangle (rows LeftUpRow to RightDnRow, columns
// LeftUpCol to RightDnCol, both ends included) with a single-line frame on
// its outer rows and columns, the text from one cell inside the frame on,
// each line cut at the frame and lines beyond the bottom frame row left
// out, and the rest of the screen blank. Cells off the screen are dropped.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tool/reading/window.h"

namespace tool {

enum class CellKind { kBlank, kFrame, kInside, kText };
enum class FrameStyle { kBox, kAscii };

struct ScreenCell {
  std::string glyph = " ";  // one character, UTF-8
  CellKind kind = CellKind::kBlank;
};

struct Screen {
  std::array<std::array<ScreenCell, kScreenColumns>, kScreenRows> cells;
  bool clipped = false;  // part of the window lies off the screen
};

// `lines` holds the text's lines, one string per character.
Screen draw_window(const Window& window, const std::vector<std::vector<std::string>>& lines, FrameStyle style);

// 25 lines of 80 characters, each ending in LF.
std::string plain_rows(const Screen& screen);
// The same with colour (ANSI SGR): the window white on blue, its frame
// bright; the rest of the screen as the terminal has it.
std::string coloured_rows(const Screen& screen);

// The note under a screen whose window was clipped or is empty, with its
// line end; "" else.
std::string screen_note(const Window& window, const Screen& screen);

}  // namespace tool
