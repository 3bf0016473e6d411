// console_text.cpp - CR LF console text on descriptors 1 and 2.
#include "platform/console_text.h"

#include <unistd.h>

#include <string>

#include "platform/descriptor_write.h"

namespace platform {

namespace {

void write_crlf(int fd, std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  // A message that cannot be written has nowhere else to go.
  static_cast<void>(write_all(fd, bytes));
}

}  // namespace

void write_stdout(std::string_view text) { write_crlf(STDOUT_FILENO, text); }
void write_stderr(std::string_view text) { write_crlf(STDERR_FILENO, text); }

}  // namespace platform
