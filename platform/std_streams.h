// std_streams.h - standard output and error as the help library tool uses
// them: bytes written as they are (LF line ends, no CR added), whether a
// stream is a terminal, and how wide that terminal is.
#pragma once

#include <string_view>

namespace platform {

enum class StdStream { kOut, kErr };

// Writes all bytes unless a call fails; false then (a closed pipe, a full
// disk). Nothing is added or changed.
[[nodiscard]] bool write_bytes(StdStream stream, std::string_view bytes);

// True when the stream is a terminal.
bool is_terminal(StdStream stream);

// The width of the terminal behind the stream in columns, 0 when it is no
// terminal or does not say.
int terminal_columns(StdStream stream);

}  // namespace platform
