// win32.h - what the Windows faces of the platform layer share: the Win32
// headers without their min/max macros, the handle behind a C runtime
// descriptor, and the DOS code that a Win32 error code stands for.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace platform {

// The Win32 handle of C runtime descriptor `fd`; INVALID_HANDLE_VALUE when
// fd is not open.
HANDLE handle_of(int fd);

// A C runtime descriptor that owns `handle` (closing the descriptor closes
// the handle); -1 when none is free, and the handle is then closed.
int descriptor_of(HANDLE handle);

// The DOS code of a failed open or create from GetLastError(): the codes of
// DOS itself (below 89: 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied, 32 sharing violation, ...) stay as they are; a
// name that is not valid counts as a path not found, as DOS had it; every
// other code of later systems is 5.
int dos_code(DWORD error);

// True when the attributes of `path` say it is a directory.
bool is_directory(const std::string& path);

}  // namespace platform
