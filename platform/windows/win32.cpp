// win32.cpp - descriptors and handles, and the DOS codes of Win32 errors.
#include "platform/windows/win32.h"

#include <fcntl.h>
#include <io.h>

#include "platform/syscalls.h"

namespace platform {

HANDLE handle_of(int fd) {
  // A closed or moved-from File passes -1, which the C runtime would treat as an invalid
  // parameter.
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int descriptor_of(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  // The caller has given the handle up either way and must not close it again.
  if (fd < 0) syscalls().close_handle(handle);
  return fd;
}

int dos_code(DWORD error) {
  constexpr DWORD kLastDosCode = 88;  // ERROR_NET_WRITE_FAULT, the last of DOS 3.3+
  switch (error) {
    // These four lie above 88, so the default would make them 5.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return 3;
    default:
      // Error 0 becomes 5 too, since erase_created_file() returns 0 for success; 32 stays 32, 183
      // gives 5.
      return error != 0 && error <= kLastDosCode ? static_cast<int>(error) : 5;
  }
}

bool is_directory(const std::string& path) {
  const DWORD attributes = syscalls().get_file_attributes(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would accept a missing
  // path.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
