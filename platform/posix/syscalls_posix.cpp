// syscalls.cpp - the real entries of the system call table.
#include "platform/syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

namespace {

// Holds a constant table of the system's own calls and a changeable copy that callers go through,
// so replaced entries can be restored from the constant one. Entries match the fields of Syscalls
// by position. open and openat are variadic, so lambdas give them a fixed signature.
const Syscalls kReal = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::read,
    ::write,
    ::lseek,
    ::ftruncate,
    ::fstat,
    ::stat,
    ::lstat,
    ::rename,
    ::unlink,
    ::flock,
    ::execv,
    ::opendir,
    ::readdir,
    ::closedir,
    ::link,
    ::fsync,
    ::fchown,
    ::fchmod,
    [](int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); },
    ::fstatat,
    ::unlinkat,
    ::renameat,
    ::linkat,
    ::fdopendir,
};

Syscalls g_live = kReal;

}  // namespace

Syscalls& syscalls() { return g_live; }
const Syscalls& real_syscalls() { return kReal; }

}  // namespace platform
