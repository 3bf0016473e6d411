// full_screen_windows.cpp - the Windows face of full_screen.h: none yet.
// The browser needs a terminal that takes VT sequences; without one there
// is no full-screen terminal, and the tool says so.
#include "platform/full_screen.h"

namespace platform {

std::optional<FullScreenTerminal> open_full_screen_terminal() { return std::nullopt; }

TerminalSize terminal_size(int) { return {}; }

Wake wait_for_input(int, const FileWatch*, int) { return Wake::kSignal; }

std::optional<int> run_to_end(const std::vector<std::string>&, std::string& error) {
  error = "not available on Windows";
  return std::nullopt;
}

}  // namespace platform
