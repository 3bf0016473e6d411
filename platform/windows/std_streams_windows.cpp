// std_streams_windows.cpp - standard output and error of the help library
// tool on Windows. Bytes go out as they are to files and pipes. On a console
// the tool's UTF-8 is written as UTF-16 with WriteConsoleW, so box
// characters show whatever the console's code page; the console counts as
// a terminal (colour) only when it takes VT sequences.
#include "platform/std_streams.h"

#include <string>

#include "platform/descriptor_write.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

int fd_of(StdStream stream) { return stream == StdStream::kOut ? 1 : 2; }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool write_console(HANDLE console, std::string_view utf8) {
  if (utf8.empty()) return true;
  const int len = static_cast<int>(utf8.size());
  const int wide_len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
  if (wide_len <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, wide.data(), wide_len);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool write_bytes(StdStream stream, std::string_view bytes, int* os_error) {
  const HANDLE handle = handle_of(fd_of(stream));
  if (is_console(handle)) {
    if (write_console(handle, bytes)) return true;
    if (os_error != nullptr) *os_error = static_cast<int>(GetLastError());
    return false;
  }
  int error = 0;
  if (write_fully(fd_of(stream), bytes.data(), bytes.size(), error) == bytes.size()) return true;
  if (os_error != nullptr) *os_error = error;
  return false;
}

std::optional<FileIdentity> standard_output_file() {
  const HANDLE handle = handle_of(fd_of(StdStream::kOut));
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool is_terminal(StdStream stream) {
  const HANDLE handle = handle_of(fd_of(stream));
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminal_columns(StdStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(fd_of(stream)), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// A pipe's size is set when it is made, by its maker.
void widen_pipe(StdStream stream, std::size_t bytes) {
  static_cast<void>(stream);
  static_cast<void>(bytes);
}

}  // namespace platform
