// std_streams.cpp - descriptors 1 and 2: raw writes, isatty, TIOCGWINSZ.
#include "platform/std_streams.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/syscalls.h"

namespace platform {

namespace {

// Maps a stream to its descriptor, then writes through the system call table, while the terminal
// queries call the system directly.
int fd_of(StdStream stream) { return stream == StdStream::kOut ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool write_bytes(StdStream stream, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // After 4 of 10 bytes are taken, the next call offers the remaining 6.
    const ssize_t n = syscalls().write(fd_of(stream), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, since retrying without progress could loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool is_terminal(StdStream stream) { return isatty(fd_of(stream)) == 1; }

int terminal_columns(StdStream stream) {
  struct winsize size {};
  if (!is_terminal(stream) || ioctl(fd_of(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace platform
