// file.cpp - what File does the same on every system: whole reads and
// writes over the face's calls.
#include "platform/file.h"

#include "platform/descriptor_write.h"

namespace platform {

std::size_t File::read_full(void* buf, std::size_t len, bool& failed) {
  auto* bytes = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    const long n = read(bytes + done, len - done);
    if (n < 0) failed = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t File::write_all(const void* buf, std::size_t len) { return write_fully(fd_, buf, len, error_); }

}  // namespace platform
