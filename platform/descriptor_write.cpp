// descriptor_write.cpp - write_all through the system call table.
#include "platform/descriptor_write.h"

#include "platform/syscalls.h"

namespace platform {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = syscalls().write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace platform
