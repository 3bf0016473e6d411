// library_lock.cpp - the help library lock on POSIX: flock() on a read-only
// descriptor of the library directory. Waiting is a try every few
// milliseconds rather than a blocking flock(), so that a caller's `stop`
// is asked however a signal falls.
#include "platform/library_lock.h"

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
#include <utility>
#include <vector>

#include "platform/path.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

constexpr long kWaitStepNs = 20L * 1000 * 1000;
// Where /proc cannot list the open descriptors, this many are looked at at
// most (the soft limit of open files, when it is lower).
constexpr rlim_t kMaxDescriptorsLookedAt = 1 << 20;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when fd is a descriptor of `dir` and the lock is held through it: the
// lock taken again through it succeeds at once. (Were the lock free, this
// takes it, which is as good.)
bool holds_lock(int fd, const struct stat& dir) {
  struct stat st;
  if (syscalls().fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !same_file(st, dir)) return false;
  return syscalls().flock(fd, LOCK_EX | LOCK_NB) == 0;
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

// The descriptor other than `own` through which this process holds the lock
// on `dir` (handed on to it across the replacement of the process), or -1.
int handed_on_descriptor(const struct stat& dir, int own) {
  std::vector<int> fds;
  if (!list_open_descriptors(fds)) {
    fds.clear();
    rlimit limit{};
    rlim_t n = kMaxDescriptorsLookedAt;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < n) n = limit.rlim_cur;
    for (rlim_t fd = 3; fd < n; ++fd) fds.push_back(static_cast<int>(fd));
  }
  for (const int fd : fds) {
    if (fd != own && holds_lock(fd, dir)) return fd;
  }
  return -1;
}

void pause_a_step() {
  const timespec step{0, kWaitStepNs};
  ::nanosleep(&step, nullptr);  // a signal cuts it short, which is what we want
}

}  // namespace

LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)) {}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) syscalls().close(fd_);
    state_ = other.state_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) syscalls().close(fd_);
}

LibraryLock LibraryLock::take(std::string_view dos_dir, const Wait& wait) {
  const std::string host = resolve(dos_dir);
  const int fd = syscalls().open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? State::kNoDirectory : State::kUnlocked, -1};
  LibraryLock lock(State::kHeld, fd);
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
  if (errno != EWOULDBLOCK) return {State::kUnlocked, -1};

  struct stat dir;
  if (syscalls().fstat(fd, &dir) == 0) {
    const int handed_on = handed_on_descriptor(dir, fd);
    if (handed_on >= 0) {
      ::fcntl(handed_on, F_SETFD, FD_CLOEXEC);
      lock = LibraryLock(State::kHeld, handed_on);
      return lock;
    }
  }
  if (wait.on_wait) wait.on_wait();
  for (;;) {
    if (wait.stop && wait.stop()) return {State::kStopped, -1};
    pause_a_step();
    if (wait.stop && wait.stop()) return {State::kStopped, -1};
    if (syscalls().flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return {State::kUnlocked, -1};
  }
}

void LibraryLock::hand_on() {
  if (fd_ >= 0) ::fcntl(fd_, F_SETFD, 0);
}

}  // namespace platform
