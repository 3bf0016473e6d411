// descriptor_write_windows.cpp - write_all with WriteFile on the handle
// behind the descriptor: the bytes go out as they are (no text mode of the
// C runtime turning LF into CR LF).
#include "platform/descriptor_write.h"

#include "platform/windows/win32.h"

namespace platform {

bool write_all(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD len = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), len, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace platform
