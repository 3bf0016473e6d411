// library_lock_posix.cpp - the help library lock on POSIX (face.h): flock()
// on a read-only descriptor of the library directory. The lock belongs to
// the open file description, so a descriptor handed on across execv (its
// close-on-exec flag cleared) still holds it, and taking the lock again
// through it succeeds at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/face.h"
#include "platform/posix/anchors.h"
#include "platform/syscalls.h"

namespace platform::face {

namespace {

constexpr long kWaitStepNs = 20L * 1000 * 1000;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The four numbers of a handed-on lock's value, "PID.FD.DEV.INO", as
// make_token writes them: decimal digits alone, each number in range,
// nothing after the last. False for any other text.
bool read_token(std::string_view token, unsigned long long (&numbers)[4]) {
  const char* at = token.data();
  const char* const end = at + token.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && (at == end || *at++ != '.')) return false;
    if (at == end || *at < '0' || *at > '9') return false;
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc()) return false;
    at = next;
  }
  return at == end;
}

}  // namespace

LockTry try_lock(const std::string& host, int probe) {
  int fd = probe;
  if (fd < 0) {
    fd = posix::open_path(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? LockOutcome::kNoDirectory : LockOutcome::kFailed, -1};
  }
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) == 0) return {LockOutcome::kTaken, fd};
  if (errno == EWOULDBLOCK || errno == EINTR) return {LockOutcome::kHeld, fd};
  syscalls().close(fd);
  return {LockOutcome::kFailed, -1};
}

// A token names the process it is handed to, the descriptor and the
// directory it is of ("PID.FD.DEV.INO"). execv keeps the process id, so
// the program that replaces this one finds its own id there; a process
// that inherited the value, with or without the descriptor, does not.
std::string hand_on_lock(int fd) {
  struct stat st;
  if (syscalls().fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFD, 0) != 0) return {};
  std::string token = std::to_string(process_id());
  token.append(".").append(std::to_string(fd));
  return token.append(".").append(std::to_string(st.st_dev)).append(".").append(std::to_string(st.st_ino));
}

int adopt_lock(std::string_view token, const std::string& host, bool& failed) {
  unsigned long long numbers[4];
  if (!read_token(token, numbers)) return -1;
  const auto [pid, fd, dev, ino] = numbers;
  if (fd > INT_MAX || pid != static_cast<unsigned long long>(process_id())) {
    return -1;
  }
  struct stat st;
  if (syscalls().fstat(static_cast<int>(fd), &st) != 0) {
    failed = errno != EBADF;  // a descriptor closed since is no lock of ours
    return -1;
  }
  if (!S_ISDIR(st.st_mode) || st.st_dev != dev || st.st_ino != ino) return -1;
  // The directory that the path names now must be that one: a descriptor
  // of another directory never takes this path's files.
  struct stat named;
  if (posix::stat_path(host, &named) != 0 || !same_file(st, named)) return -1;
  // The lock taken again through the description that holds it succeeds at
  // once; one held by another process is not ours.
  if (syscalls().flock(static_cast<int>(fd), LOCK_EX | LOCK_NB) != 0) {
    failed = errno != EWOULDBLOCK;
    return -1;
  }
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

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
