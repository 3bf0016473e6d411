// file_watch_posix.cpp - the file watch through inotify on the file's
// directory: a watch on the file itself would lose it when an editor
// renames a new file over it.
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/path.h"

namespace platform {

namespace {

// How long the events of one save may be apart.
constexpr int kSettleMs = 100;
// Written and closed, renamed to the name, the name created (a link), the
// name deleted or renamed away.
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

class InotifyWatch final : public FileWatch {
 public:
  InotifyWatch(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~InotifyWatch() override { ::close(fd_); }
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  bool wait_for_change() override {
    bool changed = false;
    while (!changed) {
      if (read_events(-1, changed) < 0) return false;
    }
    // The rest of the save: events that follow within kSettleMs.
    for (;;) {
      bool more = false;
      const int n = read_events(kSettleMs, more);
      if (n < 0) return false;
      if (n == 0) return true;
    }
  }

  bool changed() override {
    bool ours = false;
    while (read_events(0, ours) > 0) {
    }
    return ours;
  }

  int wait_handle() const override { return fd_; }

 private:
  // Reads the events that arrive within `timeout_ms` (-1: waits for the
  // first); sets `changed` when one is about the file. The number of bytes
  // read, 0 when none came in time, -1 on failure.
  int read_events(int timeout_ms, bool& changed) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      if (event->len > 0 && equal_ignoring_case(std::string_view(event->name), name_)) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return static_cast<int>(n);
  }

  int fd_;
  std::string name_;
};

}  // namespace

std::unique_ptr<FileWatch> FileWatch::open(std::string_view dos_path, std::string& error) {
  const std::string host = resolve(dos_path);
  const std::string dir = host_dir(host);
  const std::size_t slash = host.rfind('/');
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (::inotify_add_watch(fd, dir.c_str(), kEvents) < 0) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd, std::move(name));
}

}  // namespace platform
