// library_lock_posix.cpp - the help library lock on POSIX (face.h): flock()
// on a read-only descriptor of the library directory. The lock belongs to
// the open file description, so a descriptor handed on across execv still
// holds it, and taking the lock again through it succeeds at once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/face.h"
#include "platform/posix/anchors.h"
#include "platform/syscalls.h"

namespace platform::face {

namespace {

constexpr long kWaitStepNs = 20L * 1000 * 1000;
// Where /proc cannot list the open descriptors, this many are looked at at
// most (the soft limit of open files, when it is lower).
constexpr rlim_t kMaxDescriptorsLookedAt = 1 << 20;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class Holds { kYes, kNo, kUnknown };

// Whether fd is a descriptor of `dir` through which the lock is held: the
// lock taken again through it succeeds at once. (Were the lock free, this
// takes it, which is as good.) A closed descriptor is not; any other error
// leaves it unknown.
Holds holds_lock(int fd, const struct stat& dir) {
  struct stat st;
  if (syscalls().fstat(fd, &st) != 0) return errno == EBADF ? Holds::kNo : Holds::kUnknown;
  if (!S_ISDIR(st.st_mode) || !same_file(st, dir)) return Holds::kNo;
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) == 0) return Holds::kYes;
  return errno == EWOULDBLOCK ? Holds::kNo : Holds::kUnknown;
}

// The descriptors open in this process, from /proc; false when it cannot
// be read.
bool list_open_descriptors(std::vector<int>& fds) {
  DIR* d = syscalls().opendir("/proc/self/fd");
  if (d == nullptr) return false;
  errno = 0;
  while (const dirent* entry = syscalls().readdir(d)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && fd > 2) fds.push_back(static_cast<int>(fd));
  }
  const bool complete = errno == 0;
  syscalls().closedir(d);
  return complete;
}

}  // namespace

LockTry try_lock(const std::string& host, int probe) {
  int fd = probe;
  if (fd < 0) {
    fd = syscalls().open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? LockOutcome::kNoDirectory : LockOutcome::kFailed, -1};
  }
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) == 0) return {LockOutcome::kTaken, fd};
  if (errno == EWOULDBLOCK || errno == EINTR) return {LockOutcome::kHeld, fd};
  syscalls().close(fd);
  return {LockOutcome::kFailed, -1};
}

int handed_on_lock(const std::string&, int probe, bool& failed) {
  struct stat dir;
  if (probe < 0 || syscalls().fstat(probe, &dir) != 0) {
    failed = true;
    return -1;
  }
  std::vector<int> fds;
  if (!list_open_descriptors(fds)) {
    fds.clear();
    rlimit limit{};
    rlim_t n = kMaxDescriptorsLookedAt;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < n) n = limit.rlim_cur;
    for (rlim_t fd = 3; fd < n; ++fd) fds.push_back(static_cast<int>(fd));
  }
  for (const int fd : fds) {
    if (fd == probe) continue;
    switch (holds_lock(fd, dir)) {
      case Holds::kYes:
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
      case Holds::kUnknown:
        failed = true;
        return -1;
      case Holds::kNo:
        break;
    }
  }
  return -1;
}

void hand_on_lock(int fd) { ::fcntl(fd, F_SETFD, 0); }

void hold_directory(std::string_view dos_dir, const std::string& host, int fd) { posix::anchor(dos_dir, host, fd); }

bool same_directory(int fd, const std::string& host) {
  struct stat a;
  struct stat b;
  return syscalls().fstat(fd, &a) == 0 && syscalls().stat(host.c_str(), &b) == 0 && same_file(a, b);
}

void close_descriptor(int fd) {
  posix::drop_anchor(fd);
  syscalls().close(fd);
}

void pause_a_step() {
  const timespec step{0, kWaitStepNs};
  ::nanosleep(&step, nullptr);  // a signal cuts it short, which is what we want
}

}  // namespace platform::face
