// syscalls_windows.cpp - the real entries of the Win32 system call table.
#include "platform/syscalls.h"

namespace platform {

namespace {

const Syscalls kReal = {
    CreateFileA,
    CloseHandle,
    ReadFile,
    WriteFile,
    SetFilePointerEx,
    SetEndOfFile,
    GetFileSizeEx,
    FlushFileBuffers,
    GetFileAttributesA,
    DeleteFileA,
    MoveFileExA,
    CreateHardLinkA,
    FindFirstFileA,
    FindNextFileA,
    FindClose,
    [](int mode, const char* path, const char* const* argv) -> std::intptr_t { return _spawnv(mode, path, argv); },
};

Syscalls g_live = kReal;

}  // namespace

Syscalls& syscalls() { return g_live; }
const Syscalls& real_syscalls() { return kReal; }

}  // namespace platform
