// syscalls_windows.cpp - the real entries of the Win32 system call table.
// Paths come in as the programs build them (bytes of the ANSI code page)
// and go to the wide calls through wide_path(), so that a path longer than
// the classic limit reaches the file system as well as a short one does.
#include "platform/syscalls.h"

#include <cstring>

#include "platform/windows/long_path.h"

namespace platform {

namespace {

HANDLE WINAPI create_file(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE template_file) {
  return CreateFileW(wide_path(path).c_str(), access, share, security, disposition, flags, template_file);
}

DWORD WINAPI get_file_attributes(LPCSTR path) { return GetFileAttributesW(wide_path(path).c_str()); }

BOOL WINAPI delete_file(LPCSTR path) { return DeleteFileW(wide_path(path).c_str()); }

BOOL WINAPI move_file_ex(LPCSTR from, LPCSTR to, DWORD flags) {
  return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), flags);
}

BOOL WINAPI create_hard_link(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES security) {
  return CreateHardLinkW(wide_path(link).c_str(), wide_path(existing).c_str(), security);
}

// The entry as the ANSI call gives it: a name that does not fit is cut
// (names are at most 255 characters, which always fit).
void narrow_found(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA& found) {
  found.dwFileAttributes = wide.dwFileAttributes;
  found.ftCreationTime = wide.ftCreationTime;
  found.ftLastAccessTime = wide.ftLastAccessTime;
  found.ftLastWriteTime = wide.ftLastWriteTime;
  found.nFileSizeHigh = wide.nFileSizeHigh;
  found.nFileSizeLow = wide.nFileSizeLow;
  found.dwReserved0 = wide.dwReserved0;
  found.dwReserved1 = wide.dwReserved1;
  const std::string name = narrow_name(wide.cFileName);
  const std::string alternate = narrow_name(wide.cAlternateFileName);
  std::memset(found.cFileName, 0, sizeof found.cFileName);
  std::memset(found.cAlternateFileName, 0, sizeof found.cAlternateFileName);
  name.copy(found.cFileName, sizeof found.cFileName - 1);
  alternate.copy(found.cAlternateFileName, sizeof found.cAlternateFileName - 1);
}

HANDLE WINAPI find_first_file(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  WIN32_FIND_DATAW wide;
  const HANDLE find = FindFirstFileW(wide_path(pattern).c_str(), &wide);
  if (find != INVALID_HANDLE_VALUE) narrow_found(wide, *found);
  return find;
}

BOOL WINAPI find_next_file(HANDLE find, LPWIN32_FIND_DATAA found) {
  WIN32_FIND_DATAW wide;
  if (!FindNextFileW(find, &wide)) return FALSE;
  narrow_found(wide, *found);
  return TRUE;
}

const Syscalls kReal = {
    create_file,
    CloseHandle,
    ReadFile,
    WriteFile,
    SetFilePointerEx,
    SetEndOfFile,
    GetFileSizeEx,
    FlushFileBuffers,
    get_file_attributes,
    delete_file,
    move_file_ex,
    create_hard_link,
    find_first_file,
    find_next_file,
    FindClose,
    [](int mode, const char* path, const char* const* argv) -> std::intptr_t { return _spawnv(mode, path, argv); },
};

Syscalls g_live = kReal;

}  // namespace

Syscalls& syscalls() { return g_live; }
const Syscalls& real_syscalls() { return kReal; }

}  // namespace platform
