// terminal_sequences.h - the VT100/ANSI control sequences that the programs
// send to a terminal, each spelled here alone: stage two's console on the
// terminal, the browser's screen, and the colours of show, browse and the
// findings. The sequences (ESC is byte 27, CSI is ESC [):
//   CSI r ; c H        CUP: cursor to row r, column c (1-based)
//   CSI n X            ECH: blank n cells from the cursor, which stays
//   CSI 6 n            DSR: the terminal answers CSI r ; c R where its cursor
//                      is (keys.h reads the answer)
//   ESC 7 / ESC 8      DECSC / DECRC: save / restore the cursor
//   CSI H  CSI 2 J     the cursor home, the whole screen erased
//   CSI ? 1049 h / l   the alternate screen entered / left
//   CSI ? 25 l / h     the cursor hidden / shown
//   CSI p ; ... m      SGR: the attributes after it (0 plain, 1 bold,
//                      7 reverse, 3x the colour of the text, 4x of the
//                      cells; x: 1 red, 4 blue, 5 magenta, 6 cyan, 7 white)
#pragma once

#include <string>
#include <string_view>

namespace platform::vt {

inline constexpr std::string_view kSaveCursor = "\0337";
inline constexpr std::string_view kRestoreCursor = "\0338";
inline constexpr std::string_view kAskCursor = "\x1b[6n";
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

// CUP: to row `row`, column `col`, both from 0.
inline std::string cursor_to(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// ECH: `count` cells from the cursor blanked.
inline std::string blank_cells(int count) { return "\x1b[" + std::to_string(count) + "X"; }

// ---- The colours, by what they mark ----

// Plain text: what every coloured stretch ends with.
inline constexpr std::string_view kReset = "\x1b[0m";
// A finding's place (FILE:LINE:COL:).
inline constexpr std::string_view kPlaceColour = "\x1b[1m";
// The severities of findings.
inline constexpr std::string_view kErrorColour = "\x1b[1;31m";
inline constexpr std::string_view kWarningColour = "\x1b[1;35m";
inline constexpr std::string_view kNoteColour = "\x1b[1;36m";
// A help window: its frame, and its inside and text.
inline constexpr std::string_view kWindowFrameColour = "\x1b[0;1;37;44m";
inline constexpr std::string_view kWindowInsideColour = "\x1b[0;37;44m";
// The browser's status row.
inline constexpr std::string_view kStatusColour = "\x1b[0;7m";

}  // namespace platform::vt
