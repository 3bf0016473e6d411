// replace_file_posix.cpp - the POSIX calls behind the replacement of a file
// (face.h): exclusive creation without following a link, rename, a hard link
// for the previous output, the listing of a directory, and process ids.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/face.h"
#include "platform/path.h"
#include "platform/posix/anchors.h"
#include "platform/syscalls.h"

namespace platform::face {

long process_id() { return static_cast<long>(::getpid()); }

namespace {

// When the process started, in seconds since the epoch, from /proc (its
// start in clock ticks after boot, and the boot time); nullopt when /proc
// does not say.
// A file of /proc, read whole ("" when it cannot be read).
std::string proc_text(const std::string& path) {
  const int fd = syscalls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = syscalls().read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  syscalls().close(fd);
  return text;
}

std::optional<long long> start_time(long pid) {
  const std::string line = proc_text("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold blanks: the fields count from its end.
  const std::size_t end = line.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(end + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  }
  long long boot = -1;
  const std::string kernel = proc_text("/proc/stat");
  if (const std::size_t at = kernel.find("\nbtime "); at != std::string::npos) {
    boot = std::strtoll(kernel.c_str() + at + 7, nullptr, 10);
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (ticks == 0 || boot < 0 || hz <= 0) return std::nullopt;
  return boot + static_cast<long long>(ticks / static_cast<unsigned long long>(hz));
}

}  // namespace

bool may_have_written(long pid, const std::string& host_path) {
  if (pid == process_id()) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno != ESRCH;
  struct stat st;
  const std::optional<long long> started = start_time(pid);
  // A second of slack: the boot time and the start are whole seconds.
  return !started || posix::lstat_path(host_path, &st) != 0 || *started <= st.st_mtime + 1;
}

SplitPath split_host_path(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {"./", host_path};  // a bare name is in the current directory
  return {host_path.substr(0, slash + 1), host_path.substr(slash + 1)};
}

bool list_names(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = posix::open_listing(dir);
  if (d == nullptr) return false;
  errno = 0;
  while (const dirent* entry = syscalls().readdir(d)) names.emplace_back(entry->d_name);
  const bool complete = errno == 0;
  syscalls().closedir(d);
  return complete;
}

bool exists(const std::string& host_path) {
  struct stat st;
  return posix::lstat_path(host_path, &st) == 0;
}

bool is_link(const std::string& host_path) {
  struct stat st;
  return posix::lstat_path(host_path, &st) == 0 && S_ISLNK(st.st_mode);
}

int target_refusal(const std::string& target) {
  struct stat st;
  if (posix::stat_path(target, &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if ((st.st_mode & S_IWUSR) == 0) return EACCES;
  const int fd = posix::open_path(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return 0;  // cannot look at the lock; the rename decides
  int refusal = 0;
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) refusal = EWOULDBLOCK;
  syscalls().close(fd);  // releases the probe's lock, if it got one
  return refusal;
}

Created create_new(const std::string& host_path) {
  Created created;
  created.fd = posix::open_path(host_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (created.fd < 0) {
    created.error = errno;
    created.exists = errno == EEXIST;
  }
  return created;
}

bool rename_over(const std::string& from, const std::string& to) { return posix::rename_path(from, to) == 0; }

int link_file(const std::string& existing, const std::string& link, bool& exists) {
  if (posix::link_path(existing, link) == 0) return 0;
  exists = errno == EEXIST;
  return errno;
}

void remove_file(const std::string& host_path) { posix::unlink_path(host_path); }

}  // namespace platform::face
