// full_screen_posix.cpp - the POSIX face of full_screen.h: /dev/tty, TIOCGWINSZ,
// poll(), posix_spawnp().
#include "platform/full_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/signals.h"
#include "platform/syscalls.h"

// Gives a full-screen program its terminal, its waits and its child programs. A caller opens the
// terminal, then loops on wait_for_input, which sleeps on the keys, the termination pipe and an
// optional file watch at once and names one reason for waking. A wake for the watch only says that
// something happened in the directory; changed() then empties the queue and tells whether the
// watched name was concerned. run_to_end lends the terminal to another program and blocks until it
// ends.
extern char** environ;

namespace platform {

std::optional<FullScreenTerminal> open_full_screen_terminal() {
  const int fd = syscalls().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  if (::tcgetpgrp(fd) != ::getpgrp()) {
    syscalls().close(fd);
    return std::nullopt;
  }
  // The program draws at once; the cursor's answer is taken later.
  std::unique_ptr<Console> console = open_terminal_console(fd, CursorAnswer::kWhenUsed);
  if (!console) {
    syscalls().close(fd);
    return std::nullopt;
  }
  return FullScreenTerminal{fd, std::move(console)};
}

TerminalSize terminal_size(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

Wake wait_for_input(int fd, const FileWatch* watch, int timeout_ms) {
  // poll() skips negative descriptors, so a missing watch or pipe needs no special case.
  pollfd fds[3] = {{fd, POLLIN, 0}, {termination_wake_fd(), POLLIN, 0}, {-1, POLLIN, 0}};
  if (watch != nullptr) fds[2].fd = watch->wait_handle();
  const int ready = ::poll(fds, 3, timeout_ms);
  if (termination_requested()) return Wake::kSignal;
  if (ready < 0 && errno != EINTR) return Wake::kInput;  // the read that follows says what is wrong
  // An interrupting signal that asks for no termination also lands here, so kTimeout can come
  // before timeout_ms has passed.
  if (ready <= 0) return Wake::kTimeout;
  // Keys go before the watch; its events stay queued and wake the next call.
  if (fds[0].revents != 0) return Wake::kInput;
  if (fds[2].revents != 0) return Wake::kWatch;
  return Wake::kTimeout;
}

std::optional<int> run_to_end(const std::vector<std::string>& args, std::string& error) {
  if (args.empty()) {
    error = "no program";
    return std::nullopt;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  // The program talks to the terminal the keys come from, whatever standard
  // input and output were redirected to: an editor reading a closed or
  // redirected standard input would be unusable.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int tty = syscalls().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (tty >= 0) {
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, tty, fd);
  }
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (tty >= 0) syscalls().close(tty);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = std::strerror(rc);
    return std::nullopt;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::strerror(errno);
      return std::nullopt;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace platform
