// std_streams.h - standard output and error as the help library tool uses
// them: bytes written as they are (LF line ends, no CR added), whether a
// stream is a terminal, and how wide that terminal is.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace platform {

enum class StdStream { kOut, kErr };

// Writes all bytes unless a call fails; false then (a closed pipe, a full
// disk), with the system's code in *os_error when given (error_cause,
// file.h). Nothing is added or changed.
[[nodiscard]] bool write_bytes(StdStream stream, std::string_view bytes, int* os_error = nullptr);

// The identity of the file that standard output writes to, when that is a
// regular file (a redirection to a file); nullopt for a terminal, a pipe or
// a device.
std::optional<FileIdentity> standard_output_file();

// True when the stream is a terminal.
bool is_terminal(StdStream stream);

// The width of the terminal behind the stream in columns, 0 when it is no
// terminal or does not say.
int terminal_columns(StdStream stream);

// Asks for room for `bytes` in the pipe behind the stream, when it is a pipe
// whose size can be set (Linux): a program that writes answers of many
// megabytes to a reader then waits for it less often. Nothing else changes,
// whether the system grants it or not.
void widen_pipe(StdStream stream, std::size_t bytes);

}  // namespace platform
