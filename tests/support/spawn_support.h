// spawn_support.h - programs started in the background for the tests that
// act on them while they run (signals, a closed terminal, a lock held by
// another program): a session of its own, with a pty as its terminal or with
// a pipe as standard input, and waits with timeouts.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/process_state.h"

namespace spawn_support {

using Clock = std::chrono::steady_clock;

// A program started in the background, in a session of its own: with a
// terminal (the slave side of a pty, whose master the test holds) or with
// the stream face (standard input a pipe that the test holds, output into
// files of the temp dir).
struct Child {
  pid_t pid = -1;
  int input = -1;  // the write end of standard input, or the pty master
  ~Child() {
    if (input >= 0) ::close(input);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

inline void start(Child& child, const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& out_path, bool with_terminal) {
  int in[2] = {-1, -1};
  int master = -1;
  std::string slave;
  if (with_terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    slave = ::ptsname(master);
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &ws);
  } else {
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (with_terminal) {
      const int tty = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
      ::dup2(tty, 0);
      ::dup2(tty, 1);
    } else {
      ::dup2(in[0], 0);
      ::dup2(out, 1);
    }
    ::dup2(out, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  child.pid = pid;
  if (with_terminal) {
    child.input = master;
  } else {
    ::close(in[0]);
    child.input = in[1];
  }
}

// The exit status (128 + signal when killed), or -1 when the child is still
// running after the timeout.
inline int wait_exit(Child& child, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) {
      child.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

inline void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "write: " << errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes `keys` to the program's terminal (or standard input) and waits
// until it has read them all and waits for more; false after the timeout.
inline bool type(Child& child, std::string_view keys, int timeout_ms = 10000) {
  const std::int64_t before = process_state::bytes_read(child.pid);
  write_all(child.input, keys);
  return wait_until(
      [&] { return process_state::took_input(child.pid, before, static_cast<std::int64_t>(keys.size())); }, timeout_ms);
}

// What the program has written to the terminal that the test has not read
// yet, without waiting for more. Once the program waits (for input, in a
// pause), all it wrote before is there.
inline std::string read_now(int master) {
  std::string out;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return out;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Everything left on the terminal once the program has ended: read until
// its side is closed (or the timeout).
inline std::string read_rest(int master, int timeout_ms = 10000) {
  std::string out;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the program's side is closed and all is read
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Reads what the pty master has until `text` has appeared; false after the
// timeout.
inline bool read_until(int master, std::string& screen, const std::string& text, int timeout_ms = 10000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (screen.find(text) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    screen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace spawn_support
