// tmux.h - a program on a real terminal for the tests: a private tmux server
// (its socket in the test's temp dir) with one 80 x 25 pane; keys go in with
// send-keys, the screen comes back with capture-pane, and a pane whose
// program has ended stays, so its last screen and exit status can be read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

// The tmux program found along PATH, "" when it is not installed.
std::string find_tmux();

// `s` without its trailing blanks (capture-pane drops them too).
std::string trimmed(std::string s);

// `s` filled with blanks (or cut) to `col` characters, then `more`.
std::string at(std::string s, std::size_t col, std::string_view more);

// Polls every 20 ms until `done` holds; false if it still fails at the end.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

struct PaneOptions {
  std::string cwd;                                        // "" keeps the test's own
  std::optional<std::map<std::string, std::string>> env;  // the whole environment; nullopt: inherit
  // The program is the pane's own process (#{pane_pid}), for a test that
  // signals it by that pid or one that stays until the server ends. By
  // default it runs under until_drawn, which ends only once tmux has drawn
  // all the program wrote: tmux drops what it has not read of a program
  // that has ended, so a screen read after the end could miss the last
  // output.
  bool direct = false;
};

class Tmux {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // The server's socket and configuration go into `dir`.
  explicit Tmux(const TempDir& dir);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool available() const { return !tmux_.empty(); }

  // Starts `command` (program path, then its arguments; no shell) in the
  // pane, with the given directory and environment (see PaneOptions).
  void start(const std::vector<std::string>& command, const PaneOptions& options = {});

  // Each name is one send-keys argument: "y", "Enter", "M-c", "C-c", ...
  void keys(std::initializer_list<std::string> names);
  // The keys in one send-keys: they reach the program in one piece, as keys
  // typed ahead of it do.
  void keys_together(std::initializer_list<std::string> names);
  // The keys, then a wait until the program has read all of them and waits
  // for more; false when it has not within 10 s. Only for the names that
  // key_bytes knows.
  bool keys_read(std::initializer_list<std::string> names);
  // The bytes that send-keys writes to the program for a key name: a
  // character, a control key (C-x), Enter, Escape or Space is one byte, a
  // meta key (M-x) two (ESC and the key), an arrow or F1 to F4 three, F5 to
  // F12 five; -1 for another name.
  static int key_bytes(const std::string& name);
  // Types `text` as it is, character by character.
  void type(const std::string& text);

  // The screen rows, trailing blanks dropped. Once the program has ended
  // tmux writes its own notice on the bottom row and scrolls the screen up
  // one row for it; the rows are then given as the program left them, and
  // row 24, which the notice took, reads "".
  std::vector<std::string> rows();

  // The program on the pane: the pane's own process when started direct,
  // else the one until_drawn runs; -1 when there is none.
  pid_t program_pid();

  // The pane's value of a tmux format, such as "#{cursor_x},#{cursor_y}".
  std::string display(const std::string& format);
  // "column,row" of the cursor; only meaningful while the program runs.
  std::string cursor() { return display("#{cursor_x},#{cursor_y}"); }

  // Waits until `row` reads `text` (trailing blanks aside).
  bool row_is(int row, const std::string& text);

  // The program has ended and tmux has its exit status.
  bool ended();
  // Waits for the program's end; its exit status, or -1 if it runs on (or
  // was ended by a signal).
  int exit_status();

  // Ends the server and waits until its process is gone. kill-server
  // returns before the server has closed its socket, and a session started
  // in that gap goes down with the old server.
  void kill_server();
  // Runs tmux with this server's socket and the given arguments.
  std::string command(std::vector<std::string> args, const RunOptions& options = {});

 private:
  const TempDir& dir_;
  std::string tmux_;
  bool started_ = false;
  bool direct_ = false;
};

}  // namespace testing_support
