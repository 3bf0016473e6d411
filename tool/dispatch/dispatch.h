// dispatch.h - the command line of tavrelh: `tavrelh COMMAND [OPTIONS] ARGS`,
// parsed with CLI11, --help on every command, --version.
#pragma once

namespace tool {

// Runs the command that argv names; returns the exit status (0 fine, 1
// findings, 2 usage or unreadable input).
int run(int argc, const char* const* argv);

}  // namespace tool
