// std_streams_posix.cpp - descriptors 1 and 2: raw writes, isatty, TIOCGWINSZ,
// F_SETPIPE_SZ.
#include "platform/std_streams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptor_write.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

// Each call turns the stream into descriptor 1 or 2 and works on that descriptor, with no state
// kept between calls.
int fd_of(StdStream stream) { return stream == StdStream::kOut ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool write_bytes(StdStream stream, std::string_view bytes, int* os_error) {
  int error = 0;
  const bool whole = write_fully(fd_of(stream), bytes.data(), bytes.size(), error) == bytes.size();
  if (!whole && os_error != nullptr) *os_error = error;
  return whole;
}

std::optional<FileIdentity> standard_output_file() {
  struct stat st;
  if (syscalls().fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_terminal(StdStream stream) { return isatty(fd_of(stream)) == 1; }

int terminal_columns(StdStream stream) {
  struct winsize size {};
  if (!is_terminal(stream) || ioctl(fd_of(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void widen_pipe(StdStream stream, std::size_t bytes) {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (fstat(fd_of(stream), &st) == 0 && S_ISFIFO(st.st_mode)) {
    static_cast<void>(::fcntl(fd_of(stream), F_SETPIPE_SZ, static_cast<int>(bytes)));
  }
#else
  static_cast<void>(stream);
  static_cast<void>(bytes);
#endif
}

}  // namespace platform
