// descriptor_write_windows.cpp - the write loop with WriteFile on the handle
// behind the descriptor: the bytes go out as they are (no text mode of the
// C runtime turning LF into CR LF).
#include "platform/descriptor_write.h"

#include "platform/syscalls.h"
#include "platform/windows/win32.h"

namespace platform {

std::size_t write_fully(int fd, const void* buf, std::size_t len, int& error) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ERROR_INVALID_HANDLE;
    return 0;
  }
  const auto* bytes = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    // WriteFile takes at most a DWORD of bytes a call.
    const DWORD part = len - done > 1u << 30 ? 1u << 30 : static_cast<DWORD>(len - done);
    DWORD written = 0;
    if (!syscalls().write_file(handle, bytes + done, part, &written, nullptr)) {
      error = static_cast<int>(GetLastError());
      break;
    }
    if (written == 0) {
      error = ERROR_DISK_FULL;
      break;
    }
    done += written;
  }
  return done;
}

bool write_all(int fd, std::string_view bytes) {
  int error = 0;
  return write_fully(fd, bytes.data(), bytes.size(), error) == bytes.size();
}

}  // namespace platform
