// descriptor_write_posix.cpp - the write loop through the system call
// table; the consoles' writes also wait on the termination pipe.
#include "platform/descriptor_write.h"

#include <poll.h>

#include <cerrno>

#include "platform/signals.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

// The loop, with `ready` asked before each call: false gives the rest up.
template <typename Ready>
std::size_t write_loop(int fd, const void* buf, std::size_t len, int& error, Ready ready) {
  const auto* bytes = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    if (!ready()) {
      error = EINTR;
      break;
    }
    const ssize_t n = syscalls().write(fd, bytes + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// True unless a termination has come and fd cannot take bytes now. The wait
// is on fd and the termination pipe together, so that a signal just before
// a write that would block is not missed.
bool writable_unless_terminated(int fd) {
  const int wake = termination_wake_fd();
  if (wake < 0) return true;  // no termination to wait for (stage one, the tool)
  pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  return !termination_requested() || (fds[0].revents & POLLOUT) != 0;
}

}  // namespace

std::size_t write_fully(int fd, const void* buf, std::size_t len, int& error) {
  return write_loop(fd, buf, len, error, [] { return true; });
}

bool write_all(int fd, std::string_view bytes) {
  int error = 0;
  return write_loop(fd, bytes.data(), bytes.size(), error, [fd] { return writable_unless_terminated(fd); }) ==
         bytes.size();
}

}  // namespace platform
