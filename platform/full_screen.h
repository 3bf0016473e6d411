// full_screen.h - what a full-screen program on the terminal (the tool's
// browse) needs beyond the console of console.h, which it uses for the raw
// mode, the keys and the mode put back on every way out: the terminal's
// size, a wait for a key, a changed file (file_watch.h) or a termination
// signal, and another program run on the terminal until it ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_watch.h"

namespace platform {

// The controlling terminal as a console (open_terminal_console), and its
// descriptor for writing the screen and for waits. nullopt when there is
// no terminal, or the run is not in the terminal's foreground.
struct FullScreenTerminal {
  int fd = -1;  // owned by the console: valid while it lives
  std::unique_ptr<Console> console;
};
std::optional<FullScreenTerminal> open_full_screen_terminal();

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};
// The terminal's size; 0 x 0 when it does not say.
TerminalSize terminal_size(int fd);

enum class Wake { kInput, kWatch, kSignal, kTimeout };
// Waits until `fd` has input, `watch` (may be nullptr) has events, SIGTERM
// or SIGHUP has come (signals.h), or timeout_ms have passed (-1: no limit).
Wake wait_for_input(int fd, const FileWatch* watch, int timeout_ms);

// Runs args[0], looked up along PATH, with the arguments (no shell), its
// standard input, output and error on the controlling terminal when the
// process has one (else as they are), and waits for its end, with SIGINT, SIGQUIT and the
// terminal-stop signals at their defaults in it. Its exit status, 128 +
// the signal that ended it, or nullopt when it could not start (`error`
// then holds the system's words).
std::optional<int> run_to_end(const std::vector<std::string>& args, std::string& error);

}  // namespace platform
