// syscalls.h - the table of operating-system calls that all file and process
// work goes through. The real entries call POSIX directly; a test replaces
// entries to fail the k-th call (short write, ENOSPC, EIO, a lock held, ...)
// and then looks at what was left on disk. Nothing outside platform/ calls
// these functions for itself.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace platform {

struct Syscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, std::size_t len);
  ssize_t (*write)(int fd, const void* buf, std::size_t len);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t len);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*flock)(int fd, int operation);
  int (*execv)(const char* path, char* const argv[]);
  // Directory listing, for the case-insensitive lookup of a name.
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  // A second name for a file (keeps a previous output while it is replaced).
  int (*link)(const char* from, const char* to);
  // Writes a file's bytes, or a directory's names, through to the disk.
  int (*fsync)(int fd);
};

// The live table. Tests may assign to its entries; restore with
// `syscalls() = real_syscalls();`.
Syscalls& syscalls();
const Syscalls& real_syscalls();

}  // namespace platform
