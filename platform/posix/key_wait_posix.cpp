// key_wait.cpp - KeyReader's wait for bytes on a descriptor: poll() on it
// and on the termination pipe of signals.h, then one read().
#include <poll.h>

#include <cerrno>

#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/syscalls.h"

namespace platform {

KeyReader::Fill KeyReader::fill(int timeout_ms) {
  if (ended_) return Fill::kEnded;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {termination_wake_fd(), POLLIN, 0}};
  const nfds_t n = fds[1].fd >= 0 ? 2 : 1;
  const int ready = ::poll(fds, n, timeout_ms);
  if (ready < 0 && errno != EINTR) {
    ended_ = true;
    return Fill::kEnded;
  }
  if (termination_requested()) return Fill::kSignal;
  if (ready <= 0 || fds[0].revents == 0) return Fill::kNothing;
  char buf[256];
  const ssize_t got = syscalls().read(fd_, buf, sizeof buf);
  if (got > 0) {
    pending_.append(buf, static_cast<std::size_t>(got));
    return Fill::kGot;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Fill::kNothing;
  ended_ = true;  // end of file, a closed terminal (EIO), or another error
  return Fill::kEnded;
}

}  // namespace platform
