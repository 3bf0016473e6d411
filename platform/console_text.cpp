// console_text.cpp - CR LF console text on descriptors 1 and 2.
#include "platform/console_text.h"

#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/descriptor_write.h"

namespace platform {

namespace {

// `bytes` is the buffer for the text as written.
void write_crlf(int fd, std::string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size() + 16);
  // Each run up to a line feed is copied whole, the line feed as CR LF.
  std::size_t from = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', from)) {
    bytes.append(text.substr(from, lf - from)).append("\r\n");
    from = lf + 1;
  }
  bytes.append(text.substr(from));
  // A message that cannot be written has nowhere else to go.
  static_cast<void>(write_all(fd, bytes));
}

}  // namespace

void write_stdout(std::string_view text) {
  std::string bytes;
  write_crlf(STDOUT_FILENO, text, bytes);
}

void write_stderr(std::string_view text) {
  std::string bytes;
  write_crlf(STDERR_FILENO, text, bytes);
}

void StderrWriter::write(std::string_view text) { write_crlf(STDERR_FILENO, text, bytes_); }

}  // namespace platform
