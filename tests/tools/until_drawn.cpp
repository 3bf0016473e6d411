// until_drawn.cpp - runs a program on a terminal and ends as it ended, but
// only once the terminal has drawn all the program wrote:
//   until_drawn PROGRAM [ARGS...]
// A terminal emulator that sees the process on its terminal end may drop
// output that it has not read yet (tmux does), so a program that writes and
// ends at once can leave an empty screen. After the program has ended this
// asks the terminal where its cursor is; the answer comes only after the
// terminal has drawn everything written before the question, and the
// question itself draws nothing. The terminal's settings are put back as
// the program left them.
// Exit status: the program's; a program ended by a signal ends this by the
// same signal. 127 when the program cannot be started.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace {

constexpr auto kLongestWait = std::chrono::seconds(10);

// The signals that a terminal sends to its foreground processes: the
// program gets them as it would alone; this process outlives them, so that
// it still drains the terminal after them.
constexpr int kTerminalSignals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGHUP};

// Asks the terminal on standard input and output for its cursor position
// and reads the answer ("ESC [ row ; column R"), with echo off so that it
// stays off the screen. Gives up after kLongestWait or on a closed terminal.
void wait_until_drawn() {
  termios left{};
  if (::tcgetattr(STDIN_FILENO, &left) != 0) return;
  termios quiet = left;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return;
  constexpr char kWhereIsTheCursor[] = "\x1b[6n";
  if (::write(STDOUT_FILENO, kWhereIsTheCursor, sizeof kWhereIsTheCursor - 1) ==
      static_cast<ssize_t>(sizeof kWhereIsTheCursor - 1)) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
      const auto left_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left_ms <= 0) break;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left_ms));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) != 1 || byte == 'R') break;
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &left);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : kTerminalSignals) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[1], nullptr, &attributes, argv + 1, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return 127;
  for (const int s : kTerminalSignals) ::signal(s, SIG_IGN);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  wait_until_drawn();
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
