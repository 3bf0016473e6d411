// process_state.cpp - /proc/PID/syscall, io, status and fd/0, as
// process_state.h describes them.
#include "support/process_state.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

namespace process_state {

namespace {

std::string proc(pid_t pid, const char* what) { return "/proc/" + std::to_string(pid) + "/" + what; }

// The value of the line "name: value" (or "name:\tvalue") of a /proc file.
std::string field(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':') {
      const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

std::int64_t number_field(const std::string& path, const std::string& name) {
  const std::string value = field(path, name);
  if (value.empty()) return -1;
  try {
    return std::stoll(value);
  } catch (...) {
    return -1;
  }
}

// A system call in progress: its number and its six arguments.
struct Call {
  long nr = -1;
  unsigned long long args[6] = {};
};

Call call_of(pid_t pid) {
  // "NR ARG1 ... ARG6 SP PC" (the arguments in hex) while blocked in a
  // call; "running" otherwise.
  std::ifstream in(proc(pid, "syscall"));
  std::string first;
  Call call;
  if (!(in >> first) || first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return call;
  for (unsigned long long& arg : call.args) {
    std::string hex;
    if (!(in >> hex)) return call;
    arg = std::stoull(hex, nullptr, 16);
  }
  call.nr = std::stol(first);
  return call;
}

// An int argument that the kernel was given in a register.
bool negative_int(unsigned long long arg) { return static_cast<int>(static_cast<unsigned>(arg)) < 0; }

}  // namespace

long waiting_call(pid_t pid) { return call_of(pid).nr; }

bool waits_in(pid_t pid, std::initializer_list<long> calls) {
  const long call = waiting_call(pid);
  if (call < 0) return false;
  for (const long c : calls) {
    if (c == call) return true;
  }
  return false;
}

bool waits_for_input(pid_t pid) {
  return waits_in(pid, {
                           SYS_read,
                           SYS_readv,
                           SYS_pread64,
                           SYS_ppoll,
                           SYS_pselect6,
                           SYS_epoll_pwait,
#ifdef SYS_poll
                           SYS_poll,
#endif
#ifdef SYS_select
                           SYS_select,
#endif
#ifdef SYS_epoll_wait
                           SYS_epoll_wait,
#endif
                       });
}

bool waits_for_input_untimed(pid_t pid) {
  const Call c = call_of(pid);
  switch (c.nr) {
    case SYS_read:
    case SYS_readv:
    case SYS_pread64:
      return true;
#ifdef SYS_poll
    case SYS_poll:  // (fds, nfds, timeout in ms; negative: none)
      return negative_int(c.args[2]);
#endif
    case SYS_ppoll:  // (fds, nfds, timeout, mask): no timeout given
      return c.args[2] == 0;
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_pselect6:  // (n, read, write, except, timeout, ...)
      return c.args[4] == 0;
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
    case SYS_epoll_pwait:  // (epfd, events, max, timeout in ms, ...)
      return negative_int(c.args[3]);
    default:
      return false;
  }
}

bool waits_in_pause(pid_t pid) {
  return waits_in(pid, {
                           SYS_clock_nanosleep,
#ifdef SYS_nanosleep
                           SYS_nanosleep,
#endif
                       });
}

bool waits_in_open(pid_t pid) {
  return waits_in(pid, {
                           SYS_openat,
#ifdef SYS_open
                           SYS_open,
#endif
                       });
}

std::int64_t bytes_read(pid_t pid) { return number_field(proc(pid, "io"), "rchar"); }

int unread_input(pid_t pid) {
  const int fd = ::open(proc(pid, "fd/0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int unread = -1;
  if (::ioctl(fd, FIONREAD, &unread) != 0) unread = -1;
  ::close(fd);
  return unread;
}

bool took_input(pid_t pid, std::int64_t before, std::int64_t count) {
  const std::int64_t now = bytes_read(pid);
  return before >= 0 && now >= before + count && waits_for_input(pid) && unread_input(pid) <= 0;
}

bool signal_pending(pid_t pid, int sig) {
  // Bit sig - 1 of the thread's and the process's masks of pending signals.
  const std::string path = proc(pid, "status");
  for (const char* name : {"SigPnd", "ShdPnd"}) {
    const std::string mask = field(path, name);
    if (mask.empty()) continue;
    const unsigned long long bits = std::stoull(mask, nullptr, 16);
    if ((bits >> (sig - 1)) & 1) return true;
  }
  return false;
}

std::int64_t waits_so_far(pid_t pid) { return number_field(proc(pid, "status"), "voluntary_ctxt_switches"); }

}  // namespace process_state
