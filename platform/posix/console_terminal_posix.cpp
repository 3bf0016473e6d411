// console_terminal.cpp - the console on the controlling terminal. Keys are
// read in raw mode; the screen is driven with the VT100/ANSI sequences of
// terminal_sequences.h: CUP to position the cursor, ECH to blank a row,
// DSR to ask where the cursor is, DECSC / DECRC to save and restore it.
// Text past column 79 goes on at column 0 of the next row by explicit
// positioning, never by the terminal's own wrap.
//
// At start the terminal is asked where its cursor is (stage two starts
// wherever the shell left it). With the answer, every position is the
// program's own from the first byte. Without one (no answer in time, a
// cursor outside the 25 x 80 screen, a run in the background), text goes out
// as it is and the terminal's own save and restore serve until the program
// first positions the cursor.
//
// A run outside the terminal's foreground process group (started with &)
// never touches the terminal's mode and reads no key: its key input counts
// as ended. Its output still goes to the terminal (SIGTTOU is ignored).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/console.h"
#include "platform/descriptor_write.h"
#include "platform/syscalls.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_sequences.h"

namespace platform {

namespace {

// How long the terminal has to answer where its cursor is.
constexpr int kCursorReportWaitMs = 500;

bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// ---- Raw mode, put back on every way out (signals.h) ----

bool enter_raw_mode(int fd) {
  termios mode;
  if (::tcgetattr(fd, &mode) != 0) return false;
  guard_terminal_mode(fd, mode);
  // No echo, no line editing, no signal keys, no flow control: Ctrl-C and
  // Ctrl-S arrive as keys. No output processing: LF is a bare line feed.
  mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_cflag |= CS8;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSADRAIN, &mode) != 0) {
    restore_terminal_mode();
    return false;
  }
  return true;
}

// ---- The terminal face ----

class TerminalConsole : public Console {
 public:
  // `raw`: the terminal is in raw mode, in the foreground; else keys are
  // never read.
  TerminalConsole(int fd, bool raw, CursorAnswer answer) : fd_(fd), raw_(raw), keys_(fd) {
    if (!raw_) return;
    out_ += vt::kAskCursor;
    flush();
    asked_at_ = std::chrono::steady_clock::now();
    answer_due_ = true;
    if (answer == CursorAnswer::kAtStart) learn_cursor();
  }
  ~TerminalConsole() override {
    learn_cursor();
    end_on_a_clean_line();
    flush();
    restore_terminal_mode();
    syscalls().close(fd_);
  }

  bool is_terminal() const override { return true; }

  void move_to(int row, int col) override {
    learn_cursor();
    // The first positioning of an unknown cursor: the terminal keeps where
    // the text flow ended, for the end of the run.
    if (!known_) save_flow_end();
    pos_ = {row, col};
    known_ = true;
    sync();
    flush();
  }

  void blank_row(int row) override {
    learn_cursor();
    if (known_) {
      position(row, 0);
      out_ += vt::blank_cells(kScreenColumns);
      sync();
    } else {
      out_ += vt::kSaveCursor;
      position(row, 0);
      out_ += vt::blank_cells(kScreenColumns);
      out_ += vt::kRestoreCursor;
      term_.reset();
    }
    flush();
  }

  void write(std::string_view text) override {
    learn_cursor();
    for (char c : text) put(c);
    if (known_) {
      sync();
      // Row 0 is the prompts' row; everything else is the text flow.
      if (pos_.row != 0) flow_end_ = pos_;
    }
    flush();
  }

  void save_cursor() override {
    learn_cursor();
    // Only the terminal knows where an unknown cursor is.
    if (!known_) save_flow_end();
    saved_ = {pos_, known_};
    flush();
  }

  void restore_cursor() override {
    learn_cursor();
    std::tie(pos_, known_) = saved_;
    if (known_) {
      sync();
    } else {
      out_ += vt::kRestoreCursor;
      term_.reset();
    }
    flush();
  }

 protected:
  void fetch_keys() override {
    learn_cursor();
    if (keys_readable()) keys_.fetch(type_ahead_);
  }
  Key wait_key() override {
    learn_cursor();
    return keys_readable() ? keys_.wait() : Key{KeyKind::kEnded, 0};
  }

 private:
  void put(char c) {
    if (!known_) {
      out_ += c;
      return;
    }
    const CursorPos next = advance(pos_, c);
    if (c != '\r' && c != '\n') {
      sync();
      out_ += c;
      // After column 79 the terminal's cursor waits to wrap: position anew.
      if (next.row == pos_.row) {
        term_ = next;
      } else {
        term_.reset();
      }
    }
    pos_ = next;
  }

  void position(int row, int col) {
    out_ += vt::cursor_to(row, col);
    term_ = CursorPos{row, col};
  }

  // Puts the terminal's cursor where the program's cursor is.
  void sync() {
    if (!term_ || !(*term_ == pos_)) position(pos_.row, pos_.col);
  }

  // A closed terminal takes nothing more: the run goes on without a screen.
  void flush() {
    static_cast<void>(write_all(fd_, out_));
    out_.clear();
  }

  // Keys are read only in raw mode and while the run is in the foreground:
  // a job sent to the background later takes its key input as ended.
  bool keys_readable() const { return raw_ && in_foreground(fd_); }

  // DECSC while the cursor is unknown: it stands where the text flow ended.
  void save_flow_end() {
    out_ += vt::kSaveCursor;
    terminal_saved_flow_end_ = true;
  }

  // Takes the answer to the question asked at the start, once, waiting for
  // what is left of kCursorReportWaitMs since then (at least a moment, for
  // an answer that is there already).
  void learn_cursor() {
    if (!answer_due_) return;
    answer_due_ = false;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked_at_);
    const long left = std::max<long>(1, kCursorReportWaitMs - static_cast<long>(waited.count()));
    const std::optional<CursorReport> at = keys_.cursor_report(static_cast<int>(left));
    if (!at || at->row < 1 || at->row > kScreenRows || at->col < 1 || at->col > kScreenColumns) return;
    pos_ = {at->row - 1, at->col - 1};
    known_ = true;
    term_ = pos_;
    flow_end_ = pos_;
  }

  // After the last screen change, the cursor goes to the start of the line
  // after the text flow, so that the shell goes on below the program's last
  // message: the row below the flow's end, or the flow's own row when it
  // ended at column 0. Row 0 keeps its prompt. When the flow ended on row 24,
  // a line end there makes the line after it. When the flow was never
  // known, the terminal's saved cursor is where it ended (saved before the
  // program first positioned the cursor); nothing happens when the cursor
  // was never positioned.
  void end_on_a_clean_line() {
    if (!flow_end_) {
      if (known_ && terminal_saved_flow_end_) out_ += vt::kRestoreCursor;
      return;
    }
    const CursorPos end = *flow_end_;
    if (end.col == 0 && end.row != 0) {
      position(end.row, 0);
    } else if (end.row + 1 < kScreenRows) {
      position(end.row + 1, 0);
    } else {
      position(end.row, end.col);
      out_ += "\r\n";
    }
  }

  int fd_;
  bool raw_;
  KeyReader keys_;
  std::chrono::steady_clock::time_point asked_at_;
  bool answer_due_ = false;  // asked where the cursor is, the answer not yet taken
  std::string out_;
  CursorPos pos_;
  bool known_ = false;
  std::optional<CursorPos> term_;  // the terminal's cursor, when known
  std::pair<CursorPos, bool> saved_;
  // Where the text flow ended: the cursor after the last write that left
  // it off row 0, or where the run started.
  std::optional<CursorPos> flow_end_;
  // The terminal's DECSC slot holds where the flow ended (flow_end_ unknown).
  bool terminal_saved_flow_end_ = false;
};

}  // namespace

std::unique_ptr<Console> open_terminal_console(int fd, CursorAnswer answer) {
  if (fd < 0 || !::isatty(fd)) return nullptr;
  if (!in_foreground(fd)) return std::make_unique<TerminalConsole>(fd, false, answer);
  if (!enter_raw_mode(fd)) return nullptr;
  return std::make_unique<TerminalConsole>(fd, true, answer);
}

std::unique_ptr<Console> open_console() {
  const int fd = syscalls().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (fd >= 0) {
    if (auto console = open_terminal_console(fd)) return console;
    syscalls().close(fd);
  }
  return open_stream_console(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace platform
