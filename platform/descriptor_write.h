// descriptor_write.h - writing bytes out whole on an open descriptor: the one
// loop behind File::write_all, the console faces and the tool's standard
// streams.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Writes len bytes to fd, going on after partial writes and after a call
// that a signal interrupted; how many were written. When a call fails,
// `error` gets its code (the system's; a write that took nothing counts as
// a full disk) and the rest is not written.
std::size_t write_fully(int fd, const void* buf, std::size_t len, int& error);

// write_fully for the consoles (standard output and error, the terminal).
// Once SIGTERM or SIGHUP has arrived (signals.h), a write that would wait
// for the output (a full pipe, a stalled terminal) is given up, so that a
// blocked output never holds up the end of a run. False when not all of
// `bytes` went out.
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace platform
