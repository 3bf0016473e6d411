// anchors.h - the directories that a run holds open while it works in them
// (the help library's, and the index file's, under their locks), and the
// calls of the POSIX face that name a file by host path. A path whose
// directory is held so goes through the directory's descriptor (openat,
// fstatat, unlinkat, renameat, linkat, fdopendir): a directory renamed or
// replaced during the run then gets the whole run or none of it, and the
// path cannot be swapped under the run. Any other path goes to the plain
// call. Internal to platform/posix/.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform::posix {

// From now on, paths in the directory `dos_dir` (as built, before any
// lookup) and in `host_dir` (as it was looked up) go through `fd`.
void anchor(std::string_view dos_dir, const std::string& host_dir, int fd);
// Paths go by name again (the descriptor is about to be closed).
void drop_anchor(int fd);

// The descriptor that holds the directory named by the DOS-style path
// `dos_dir` as built, -1 when none does; `host_dir` gets that directory's
// host path as it was looked up.
int anchored_dos_dir(std::string_view dos_dir, std::string& host_dir);
// The same for a host directory, -1 when none is held.
int anchored_host_dir(const std::string& host_dir);

// The plain calls, through the anchor of the path's directory if it has one.
int open_path(const std::string& path, int flags, mode_t mode);
int stat_path(const std::string& path, struct stat* st);   // links followed
int lstat_path(const std::string& path, struct stat* st);  // links not followed
int unlink_path(const std::string& path);
int rename_path(const std::string& from, const std::string& to);
int link_path(const std::string& from, const std::string& to);
// A listing of the directory `dir` (a host path, "" for the current one).
DIR* open_listing(const std::string& dir);

}  // namespace platform::posix
