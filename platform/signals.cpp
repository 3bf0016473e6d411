// signals.cpp - signal handlers of stage two. The handler writes one byte to
// a non-blocking pipe besides setting the flag: a key wait that polls the
// pipe cannot miss a signal that arrives just before it blocks.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/syscalls.h"

namespace platform {

namespace {

volatile std::sig_atomic_t g_terminate = 0;
int g_wake[2] = {-1, -1};

void wake() {
  if (g_wake[1] >= 0) {
    const char byte = 1;
    // Nothing to do when the pipe is full: it is readable already.
    [[maybe_unused]] const ssize_t n = syscalls().write(g_wake[1], &byte, 1);
  }
}

void on_terminate(int) {
  g_terminate = 1;
  wake();
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns with EINTR
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (g_wake[0] < 0 && ::pipe(g_wake) == 0) {
    for (int fd : g_wake) {
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  set_handler(SIGINT, SIG_IGN);
  set_handler(SIGQUIT, SIG_IGN);
  set_handler(SIGTERM, on_terminate);
  set_handler(SIGHUP, on_terminate);
}

bool termination_requested() { return g_terminate != 0; }

void request_termination() {
  g_terminate = 1;
  wake();
}

void clear_termination() {
  g_terminate = 0;
  if (g_wake[0] >= 0) {
    char buf[64];
    while (syscalls().read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
}

int termination_wake_fd() { return g_wake[0]; }

}  // namespace platform
