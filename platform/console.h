// console.h - the console of stage two: a 25 x 80 text screen with a cursor
// and a keyboard with type-ahead. Three faces implement it: the terminal
// (/dev/tty), the stream face (standard output and input, for runs without a
// terminal) and the in-memory screen of the tests (tests/support).
#pragma once

#include <deque>
#include <memory>
#include <string_view>

#include "platform/keys.h"

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct CursorPos {
  int row = 0;
  int col = 0;
  bool operator==(const CursorPos&) const = default;
};

// Where the cursor goes after one byte written at `pos`: CR to column 0, LF
// to the next row in the same column, any other byte one column on; past
// column 79 to column 0 of the next row, past row 24 to row 0.
CursorPos advance(CursorPos pos, char byte);

class Console {
 public:
  virtual ~Console() = default;

  virtual void move_to(int row, int col) = 0;
  // Blanks columns 0 to 79 of the row; the cursor does not move.
  virtual void blank_row(int row) = 0;
  // Writes at the cursor with the wrapping rules of advance().
  virtual void write(std::string_view text) = 0;
  // Remembers the cursor; restore_cursor() puts it back there.
  virtual void save_cursor() = 0;
  virtual void restore_cursor() = 0;

  // True for the terminal face: what it shows on row 0 does not stay.
  virtual bool is_terminal() const { return false; }

  // The next key: the oldest in the type-ahead, or else the next one typed,
  // waiting as long as it takes. kEnded once the key input has ended (and
  // every time after), kSignal when SIGTERM or SIGHUP cut the wait short.
  Key read_key();
  // The keys typed so far and not yet read, oldest first, taking in what
  // has arrived without waiting. Callers may drop keys from it.
  std::deque<Key>& waiting_keys();

 protected:
  // Appends the keys that are there without waiting to type_ahead_.
  virtual void fetch_keys() = 0;
  // Waits for the next key; the type-ahead is empty.
  virtual Key wait_key() = 0;

  std::deque<Key> type_ahead_;
};

// The console of this process: the terminal when /dev/tty opens, the stream
// face otherwise.
std::unique_ptr<Console> open_console();

// The stream face over two descriptors: bytes written to out_fd as they
// come, except that text standing on row 0 goes out as a line of its own
// (the row as it stands, trailing blanks cut, then CR LF) once the program
// waits for a key, blanks row 0, leaves row 0 by a line feed or ends.
std::unique_ptr<Console> open_stream_console(int in_fd, int out_fd);

// When the terminal console takes the answer to where its cursor is.
enum class CursorAnswer {
  kAtStart,   // before open_terminal_console returns
  kWhenUsed,  // at the console's first use (a key, a write, its end), so that
              // a program that draws by itself first draws at once
};

// The terminal face on an open terminal descriptor, which it takes over;
// nullptr when fd is not a terminal (or its mode cannot be set).
// At start, in the terminal's foreground process group: raw mode, and the
//   terminal is asked where the cursor is (answer awaited up to half a second
//   from the question, at the time `answer` says; keys typed meanwhile are
//   kept). With an answer inside the 25 x 80 screen every position, save and
//   restore included, is the program's own; without one text goes out as it
//   is until the program first positions the cursor.
// Started in the background: the mode is left alone, nothing is asked, keys
//   are never read (key input counts as ended); output still goes there.
//   The same holds for key reads whenever the run is not in the foreground.
// At exit (when the console goes): with the text flow known, the cursor goes
//   to the start of the line after it (a line end when that flow ended on row
//   24), so that the shell goes on below the program's last message; row 0
//   keeps its prompt. Then the terminal's mode is put back, as it is at
//   exit() and at a fatal signal.
std::unique_ptr<Console> open_terminal_console(int fd, CursorAnswer answer = CursorAnswer::kAtStart);

}  // namespace platform
