// console_terminal.cpp - the console on the controlling terminal. Keys are
// read in raw mode; the screen is driven with these VT100/ANSI sequences:
//   ESC [ r ; c H   CUP: cursor to row r, column c (1-based)
//   ESC [ 80 X      ECH: blank 80 cells from the cursor, which stays
//   ESC 7 / ESC 8   DECSC / DECRC: save / restore the cursor
// Text past column 79 goes on at column 0 of the next row by explicit
// positioning, never by the terminal's own wrap. Until the program first
// positions the cursor it does not know where the cursor is (stage two
// starts wherever the shell left it), so text then goes out as it is.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/console.h"
#include "platform/terminal_mode.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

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
  explicit TerminalConsole(int fd) : fd_(fd), keys_(fd) {}
  ~TerminalConsole() override {
    flush();
    restore_terminal_mode();
    syscalls().close(fd_);
  }

  void move_to(int row, int col) override {
    pos_ = {row, col};
    known_ = true;
    sync();
    flush();
  }

  void blank_row(int row) override {
    if (known_) {
      position(row, 0);
      out_ += "\x1b[80X";
      sync();
    } else {
      out_ += "\x1b" "7";
      position(row, 0);
      out_ += "\x1b[80X\x1b" "8";
      term_.reset();
    }
    flush();
  }

  void write(std::string_view text) override {
    for (char c : text) put(c);
    if (known_) sync();
    flush();
  }

  void save_cursor() override {
    out_ += "\x1b" "7";
    saved_ = {pos_, known_};
    flush();
  }

  void restore_cursor() override {
    out_ += "\x1b" "8";
    std::tie(pos_, known_) = saved_;
    if (known_) {
      term_ = pos_;
    } else {
      term_.reset();
    }
    flush();
  }

 protected:
  void fetch_keys() override { keys_.fetch(type_ahead_); }
  Key wait_key() override { return keys_.wait(); }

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
    out_ += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
    term_ = CursorPos{row, col};
  }

  // Puts the terminal's cursor where the program's cursor is.
  void sync() {
    if (!term_ || !(*term_ == pos_)) position(pos_.row, pos_.col);
  }

  void flush() {
    std::string_view bytes = out_;
    while (!bytes.empty()) {
      const ssize_t n = syscalls().write(fd_, bytes.data(), bytes.size());
      if (n <= 0) break;  // a closed terminal: nothing more can be shown
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    out_.clear();
  }

  int fd_;
  KeyReader keys_;
  std::string out_;
  CursorPos pos_;
  bool known_ = false;
  std::optional<CursorPos> term_;  // the terminal's cursor, when known
  std::pair<CursorPos, bool> saved_;
};

}  // namespace

std::unique_ptr<Console> open_terminal_console(int fd) {
  if (fd < 0 || !::isatty(fd) || !enter_raw_mode(fd)) return nullptr;
  return std::make_unique<TerminalConsole>(fd);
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
