// file_posix.cpp - POSIX files behind the DOS-style open, create and erase.
#include "platform/file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/face.h"
#include "platform/path.h"
#include "platform/posix/anchors.h"
#include "platform/signals.h"
#include "platform/syscalls.h"

namespace platform {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) syscalls().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) syscalls().close(fd_);  // too late to report anything
}

long File::read(void* buf, std::size_t len) {
  for (;;) {
    const ssize_t n = syscalls().read(fd_, buf, len);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error_ = errno;
      return -1;
    }
  }
}

long File::read_unless_terminated(void* buf, std::size_t len) {
  for (;;) {
    // The wait is on the file and on the termination pipe together, so a
    // signal that comes just before it cannot be missed.
    pollfd fds[2] = {{fd_, POLLIN, 0}, {termination_wake_fd(), POLLIN, 0}};
    if (!termination_requested() && fds[1].fd >= 0) ::poll(fds, 2, -1);
    if (termination_requested()) {
      error_ = EINTR;
      return -1;
    }
    const ssize_t n = syscalls().read(fd_, buf, len);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error_ = errno;
      return -1;
    }
  }
}

bool File::seek(std::uint64_t offset) {
  if (syscalls().lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error_ = errno;
    return false;
  }
  return true;
}

bool File::truncate(std::uint64_t len) {
  if (syscalls().ftruncate(fd_, static_cast<off_t>(len)) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

std::optional<std::uint64_t> File::size() {
  struct stat st;
  if (syscalls().fstat(fd_, &st) != 0) {
    error_ = errno;
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

// fsync, retried on EINTR; EINVAL is a file system that does not sync what
// the descriptor names, which counts as done.
int sync_descriptor(int fd) {
  for (;;) {
    if (syscalls().fsync(fd) == 0) return 0;
    if (errno == EINVAL) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

bool File::sync() {
  if (const int error = sync_descriptor(fd_); error != 0) {
    error_ = error;
    return false;
  }
  return true;
}

bool sync_directory(const std::string& host_dir) {
  if (const int held = posix::anchored_host_dir(host_dir); held >= 0) return sync_descriptor(held) == 0;
  const int fd = syscalls().open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return true;
  const int error = sync_descriptor(fd);
  syscalls().close(fd);
  return error == 0;
}

bool File::close() {
  if (fd_ < 0) return true;
  // Don't retry close on EINTR: the descriptor is gone either way.
  const int rc = syscalls().close(std::exchange(fd_, -1));
  if (rc != 0) error_ = errno;
  return rc == 0;
}

int dos_error_for(int os_error, const std::string& host_path) {
  switch (os_error) {
    case ENOENT: {
      struct stat st;
      const std::string dir = host_dir(host_path);
      if (syscalls().stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
      return kPathNotFound;
    }
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EWOULDBLOCK:
      return kSharingViolation;
    default:
      return kAccessDenied;
  }
}

ErrorCause error_cause(int os_error) {
  switch (os_error) {
    case ENAMETOOLONG:
      return ErrorCause::kNameTooLong;
    case EPIPE:
      return ErrorCause::kPipeClosed;
    case EFBIG:
      return ErrorCause::kFileTooLarge;
    case ENOSPC:
    case EDQUOT:
      return ErrorCause::kDiskFull;
    default:
      return ErrorCause::kOther;
  }
}

FileFacts file_facts(std::string_view dos_path) {
  const std::string host = resolve(dos_path);
  FileFacts facts;
  struct stat st;
  if (posix::stat_path(host, &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) facts.os_error = errno;
    return facts;
  }
  facts.kind = S_ISREG(st.st_mode) ? FileKind::kFile : S_ISDIR(st.st_mode) ? FileKind::kDirectory : FileKind::kOther;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return facts;
}

bool is_special_file(std::string_view dos_path) {
  struct stat st;
  return posix::stat_path(resolve(dos_path), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool names_missing_drive(std::string_view) { return false; }

bool names_directory(std::string_view dos_path) {
  struct stat st;
  return posix::stat_path(resolve(dos_path), &st) == 0 && S_ISDIR(st.st_mode);
}

WriteTarget write_target(std::string_view dos_path) {
  constexpr int kMaxLinks = 40;  // as the system follows at most
  std::string host = resolve(dos_path);
  struct stat st;
  if (posix::stat_path(host, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return {true, host};
  for (int i = 0; i < kMaxLinks && posix::lstat_path(host, &st) == 0 && S_ISLNK(st.st_mode); ++i) {
    char target[4096];
    const ssize_t len = ::readlink(host.c_str(), target, sizeof target);
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof target) break;
    const std::string next(target, static_cast<std::size_t>(len));
    host = next.front() == '/' ? next : host_dir(host).append("/").append(next);
  }
  return {false, host};
}

bool is_read_only(const std::string& host_path) {
  struct stat st;
  return posix::stat_path(host_path, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

namespace {

OpenResult failed(int os_error, const std::string& host_path) { return failed_open<OpenResult>(os_error, host_path); }

// The new file `fd` in place of the old one `old` gets its owner and group
// where this process may set them (root, or the owner changing the group to
// one of its own), and its permission bits; the owner first, as a change of
// owner may clear the set-id bits.
void keep_owner_and_mode(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) syscalls().fchown(fd, old.st_uid, old.st_gid);
  syscalls().fchmod(fd, old.st_mode & 07777);
}

// A file that has other names too (a hard-linked backup) is not written
// through: its name gets a new, empty file with the old one's owner and
// mode, held for exclusive use; `file` is the old one's, held already.
int replace_linked_file(const std::string& host, const struct stat& old, File& file) {
  if (posix::unlink_path(host) != 0) return errno;
  const int fd = posix::open_path(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  File fresh(fd);
  keep_owner_and_mode(fd, old);
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
  file = std::move(fresh);
  return 0;
}

void remove_link(const std::string& host_path) {
  struct stat st;
  if (posix::lstat_path(host_path, &st) == 0 && S_ISLNK(st.st_mode)) posix::unlink_path(host_path);
}

}  // namespace

OpenResult open_file(std::string_view dos_path, OpenMode mode) {
  const std::string host = resolve(dos_path);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWriteExclusive:
      flags |= O_RDWR;
      break;
    case OpenMode::kCreateExclusive:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::kWriteStraight:
      flags |= O_WRONLY;
      break;
  }
  if (mode == OpenMode::kWriteStraight) {
    const int fd = posix::open_path(host, flags, 0);
    if (fd < 0) return failed(errno, host);
    OpenResult result;
    result.file = File(fd);
    result.host_path = host;
    return result;
  }
  // Never written through a symbolic link: one standing where a file is
  // created is replaced by the new file, and a file opened for writing
  // must not be one.
  if (mode != OpenMode::kRead) flags |= O_NOFOLLOW;
  if (mode == OpenMode::kCreateExclusive) remove_link(host);
  if (mode != OpenMode::kRead && is_read_only(host)) return failed(EACCES, host);

  const int fd = posix::open_path(host, flags, 0666);
  if (fd < 0) return failed(errno, host);
  File file(fd);

  struct stat st {};
  if (syscalls().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return failed(EISDIR, host);

  const bool exclusive = mode == OpenMode::kReadWriteExclusive || mode == OpenMode::kCreateExclusive;
  if (exclusive && syscalls().flock(fd, LOCK_EX | LOCK_NB) != 0) return failed(errno, host);
  if (mode == OpenMode::kCreateExclusive && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    if (const int error = replace_linked_file(host, st, file); error != 0) return failed(error, host);
  }
  // Emptied only once the lock is ours, so a file held by another process
  // is never cut under it.
  if (mode == OpenMode::kCreateExclusive && !file.truncate(0)) return failed(file.last_error(), host);

  OpenResult result;
  result.file = std::move(file);
  result.host_path = host;
  return result;
}

int erase_file(std::string_view dos_path) { return erase_created_file(resolve(dos_path)); }

int erase_created_file(const std::string& host_path) {
  if (posix::unlink_path(host_path) == 0) return 0;
  return dos_error_for(errno, host_path);
}

namespace face {

void keep_permissions(int fd, const std::string& target) {
  struct stat st;
  if (posix::lstat_path(target, &st) == 0 && S_ISREG(st.st_mode)) keep_owner_and_mode(fd, st);
}

}  // namespace face

}  // namespace platform
