// console_text.cpp - CR LF console text on descriptors 1 and 2.
#include "platform/console_text.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/syscalls.h"

namespace platform {

namespace {

void write_all(int fd, std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = syscalls().write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void write_stdout(std::string_view text) { write_all(STDOUT_FILENO, text); }
void write_stderr(std::string_view text) { write_all(STDERR_FILENO, text); }

}  // namespace platform
