// syscalls.h - the table of operating-system calls that all file and process
// work goes through, one for each face: POSIX, and Win32 on Windows. The
// real entries call the system directly; a test replaces entries to fail
// the k-th call (short write, ENOSPC, EIO, a lock held, ...) and then looks
// at what was left on disk. Nothing outside platform/ calls these functions
// for itself.
#pragma once

#ifdef _WIN32

#include <process.h>

#include <cstdint>

#include "platform/windows/win32.h"

namespace platform {

struct Syscalls {
  HANDLE(WINAPI* create_file)(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                              DWORD flags, HANDLE template_file);
  BOOL(WINAPI* close_handle)(HANDLE handle);
  BOOL(WINAPI* read_file)(HANDLE handle, LPVOID buf, DWORD len, LPDWORD got, LPOVERLAPPED overlapped);
  BOOL(WINAPI* write_file)(HANDLE handle, LPCVOID buf, DWORD len, LPDWORD written, LPOVERLAPPED overlapped);
  BOOL(WINAPI* set_file_pointer_ex)(HANDLE handle, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD method);
  BOOL(WINAPI* set_end_of_file)(HANDLE handle);
  BOOL(WINAPI* get_file_size_ex)(HANDLE handle, PLARGE_INTEGER size);
  // Writes a file's bytes through to the disk.
  BOOL(WINAPI* flush_file_buffers)(HANDLE handle);
  DWORD(WINAPI* get_file_attributes)(LPCSTR path);
  BOOL(WINAPI* delete_file)(LPCSTR path);
  BOOL(WINAPI* move_file_ex)(LPCSTR from, LPCSTR to, DWORD flags);
  BOOL(WINAPI* create_hard_link)(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES security);
  // Directory listing, for the leftovers of earlier runs.
  HANDLE(WINAPI* find_first_file)(LPCSTR pattern, LPWIN32_FIND_DATAA found);
  BOOL(WINAPI* find_next_file)(HANDLE find, LPWIN32_FIND_DATAA found);
  BOOL(WINAPI* find_close)(HANDLE find);
  // Starting stage two.
  std::intptr_t (*spawnv)(int mode, const char* path, const char* const* argv);
};

// The live table. Tests may assign to its entries; restore with
// `syscalls() = real_syscalls();`.
Syscalls& syscalls();
const Syscalls& real_syscalls();

}  // namespace platform

#else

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
  // A new file in place of an old one gets the old one's owner and mode.
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  // Names in a directory held open (the help library's, under its lock),
  // so that a directory renamed or replaced during a run gets the whole run
  // or none of it. `dir` is the directory's descriptor.
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  DIR* (*fdopendir)(int fd);
};

// The live table. Tests may assign to its entries; restore with
// `syscalls() = real_syscalls();`.
Syscalls& syscalls();
const Syscalls& real_syscalls();

}  // namespace platform

#endif
