// console_windows.cpp - the console of stage two on Windows, through the
// Win32 console API (never escape sequences, which not every console
// understands). Row 0 is the top row of the console window. Text goes into
// the cells with WriteConsoleOutputCharacter, which neither moves the cursor
// nor wraps or scrolls, so the rules of advance() hold exactly; the cursor
// is put where the program's cursor is after each change. Keys come from
// ReadConsoleInput with the input mode cleared, so Ctrl-C and Ctrl-S arrive
// as keys and keys typed ahead stay in the console's input buffer.
#include "platform/console.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/signals.h"
#include "platform/syscalls.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/termination_event.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

// ==== The input mode, put back on every way out ====

HANDLE g_mode_handle = INVALID_HANDLE_VALUE;
DWORD g_saved_mode = 0;
bool g_mode_kept = false;

void restore_input_mode() {
  if (g_mode_kept) {
    g_mode_kept = false;
    SetConsoleMode(g_mode_handle, g_saved_mode);
  }
}

bool enter_key_mode(HANDLE in) {
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return false;
  g_mode_handle = in;
  g_saved_mode = mode;
  g_mode_kept = true;
  static bool at_exit = false;
  if (!at_exit) {
    at_exit = true;
    std::atexit(restore_input_mode);
  }
  // No line input, no echo, no processed input (Ctrl-C as a key), no
  // mouse or window events.
  return SetConsoleMode(in, 0) != 0;
}

// ==== The console face ====

class WindowsConsole : public Console {
 public:
  WindowsConsole(HANDLE in, HANDLE out, const CONSOLE_SCREEN_BUFFER_INFO& info)
      : in_(in), out_(out), top_(info.srWindow.Top) {
    take_cursor(info);
    if (known_) flow_end_ = pos_;
  }

  bool is_terminal() const override { return true; }

  ~WindowsConsole() override {
    end_on_a_clean_line();
    restore_input_mode();
    syscalls().close_handle(in_);
    syscalls().close_handle(out_);
  }

  void move_to(int row, int col) override {
    // Leaving text that stood outside the screen: its end is where the
    // run's last message ended, unless the flow comes onto the screen.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!known_ && !flow_end_ && GetConsoleScreenBufferInfo(out_, &info)) outside_end_ = info.dwCursorPosition;
    pos_ = {row, col};
    known_ = true;
    place_cursor();
  }

  void blank_row(int row) override {
    DWORD done = 0;
    FillConsoleOutputCharacterA(out_, ' ', kScreenColumns, cell(CursorPos{row, 0}), &done);
  }

  void write(std::string_view text) override {
    if (!known_) {
      DWORD done = 0;
      WriteConsoleA(out_, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (GetConsoleScreenBufferInfo(out_, &info)) take_cursor(info);
      note_flow();
      return;
    }
    std::string run;  // characters for consecutive cells of one row
    CursorPos run_start = pos_;
    for (const char c : text) {
      const CursorPos next = advance(pos_, c);
      if (c != '\r' && c != '\n') {
        if (run.empty()) run_start = pos_;
        run += c;
      }
      if (c == '\r' || c == '\n' || next.row != pos_.row) flush_run(run, run_start);
      pos_ = next;
    }
    flush_run(run, run_start);
    place_cursor();
    note_flow();
  }

  void save_cursor() override {
    saved_ = pos_;
    saved_known_ = known_;
    // Outside the screen only the console knows where its cursor is.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!known_ && GetConsoleScreenBufferInfo(out_, &info)) saved_outside_ = info.dwCursorPosition;
  }

  void restore_cursor() override {
    pos_ = saved_;
    known_ = saved_known_;
    if (known_) {
      place_cursor();
    } else {
      SetConsoleCursorPosition(out_, saved_outside_);
    }
  }

 protected:
  void fetch_keys() override {
    DWORD waiting = 0;
    while (!ended_ && GetNumberOfConsoleInputEvents(in_, &waiting) && waiting > 0) read_events();
  }

  Key wait_key() override {
    for (;;) {
      if (termination_requested()) return Key{KeyKind::kSignal, 0};
      if (ended_) return Key{KeyKind::kEnded, 0};
      const HANDLE handles[2] = {in_, termination_event()};
      const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (termination_requested()) return Key{KeyKind::kSignal, 0};
      if (woke != WAIT_OBJECT_0) return Key{KeyKind::kEnded, 0};
      read_events();
      if (!type_ahead_.empty()) {
        const Key key = type_ahead_.front();
        type_ahead_.pop_front();
        return key;
      }
    }
  }

 private:
  // The program's cursor from the console's. A cursor below row 24 of a
  // taller window (or right of column 79) is outside the screen of 25 x 80:
  // text then goes out through the console's own handling until the
  // cursor is back on the screen or the program positions it.
  // Row 0 is the window's top row as it stands then (the console's own
  // handling may have scrolled the window).
  void take_cursor(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    top_ = info.srWindow.Top;
    pos_ = {info.dwCursorPosition.Y - top_, info.dwCursorPosition.X};
    known_ = pos_.row >= 0 && pos_.row < kScreenRows && pos_.col < kScreenColumns;
  }

  // Row 0 is the prompts' row; everything else is the text flow.
  void note_flow() {
    if (known_ && pos_.row != 0) flow_end_ = pos_;
  }

  // After the last screen change, the cursor goes to the start of the line
  // after the text flow, so that the shell goes on below the program's last
  // message: the row below the flow's end, or the flow's own row when it
  // ended at column 0. Row 0 keeps its prompt. When the flow ended on row
  // 24, a line end there makes the line after it (the console scrolls). A
  // flow that only ever stood outside the screen ends where it ended.
  void end_on_a_clean_line() {
    if (!flow_end_) {
      if (outside_end_) SetConsoleCursorPosition(out_, *outside_end_);
      return;
    }
    const CursorPos end = *flow_end_;
    if (end.col == 0 && end.row != 0) {
      SetConsoleCursorPosition(out_, cell(end));
    } else if (end.row + 1 < kScreenRows) {
      SetConsoleCursorPosition(out_, cell(CursorPos{end.row + 1, 0}));
    } else {
      SetConsoleCursorPosition(out_, cell(end));
      DWORD done = 0;
      WriteConsoleA(out_, "\r\n", 2, &done, nullptr);
    }
  }

  COORD cell(CursorPos pos) const { return COORD{static_cast<SHORT>(pos.col), static_cast<SHORT>(top_ + pos.row)}; }

  void place_cursor() {
    if (known_) SetConsoleCursorPosition(out_, cell(pos_));
  }

  void flush_run(std::string& run, CursorPos start) {
    if (run.empty()) return;
    DWORD done = 0;
    WriteConsoleOutputCharacterA(out_, run.data(), static_cast<DWORD>(run.size()), cell(start), &done);
    run.clear();
  }

  // Reads the events that are there (at least one, waiting if none is) and
  // keeps the keys among them, each as often as it repeats.
  void read_events() {
    INPUT_RECORD events[64];
    DWORD got = 0;
    if (!ReadConsoleInputA(in_, events, 64, &got)) {
      ended_ = true;  // the console has gone
      return;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (events[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = events[i].Event.KeyEvent;
      const std::optional<Key> key = key_of(event);
      if (!key) continue;
      for (WORD n = 0; n < (event.wRepeatCount == 0 ? 1 : event.wRepeatCount); ++n) type_ahead_.push_back(*key);
    }
  }

  HANDLE in_;
  HANDLE out_;
  SHORT top_;  // the buffer row of screen row 0
  CursorPos pos_;
  bool known_ = true;
  CursorPos saved_;
  bool saved_known_ = true;
  COORD saved_outside_{0, 0};
  bool ended_ = false;
  // Where the text flow ended: the cursor after the last write that left
  // it off row 0, or where the run started.
  std::optional<CursorPos> flow_end_;
  // The console's cursor when the program first positioned it after text
  // outside the screen, while flow_end_ was not known.
  std::optional<COORD> outside_end_;
};

HANDLE open_console_device(const char* name) {
  return syscalls().create_file(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
}

}  // namespace

std::unique_ptr<Console> open_console() {
  const HANDLE in = open_console_device("CONIN$");
  const HANDLE out = open_console_device("CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info) &&
      enter_key_mode(in)) {
    return std::make_unique<WindowsConsole>(in, out, info);
  }
  restore_input_mode();
  if (in != INVALID_HANDLE_VALUE) syscalls().close_handle(in);
  if (out != INVALID_HANDLE_VALUE) syscalls().close_handle(out);
  return open_stream_console(0, 1);
}

}  // namespace platform
