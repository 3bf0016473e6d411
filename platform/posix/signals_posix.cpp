// signals.cpp - the signal handlers of both stages and the terminal guard.
// Everything a handler touches is fixed storage and async-signal-safe calls.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/syscalls.h"
#include "platform/terminal_mode.h"

namespace platform {

namespace {

using Handler = void (*)(int);

// Installs `handler` for `sig`, with `blocked` held back while it runs.
void set_handler(int sig, Handler handler, const sigset_t& blocked) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = blocked;
  action.sa_flags = 0;  // never SA_RESTART: a waiting read returns with EINTR
  ::sigaction(sig, &action, nullptr);
}

void set_handler(int sig, Handler handler) {
  sigset_t none;
  sigemptyset(&none);
  set_handler(sig, handler, none);
}

Handler current_handler(int sig) {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) != 0) return nullptr;
  return old.sa_handler;
}

// Ends the process by `sig` with its default action, as if no handler had
// been there. The signal is blocked while the handler runs, so it acts when
// the handler returns.
void end_by(int sig) {
  set_handler(sig, SIG_DFL);
  ::raise(sig);  // NOLINT(cert-err33-c): fails only for a number that is no signal
}

// Both stages: a write to a closed pipe fails with EPIPE, and a write past
// the file size limit with EFBIG, instead of ending the process.
void ignore_write_signals() {
  set_handler(SIGPIPE, SIG_IGN);
  set_handler(SIGXFSZ, SIG_IGN);
}

// ==== Stage one: temporaries removed when a signal ends the process ====

constexpr int kStageOneEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t stage_one_ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStageOneEndingSignals) sigaddset(&set, sig);
  return set;
}

constexpr int kMaxLive = 4;
constexpr std::size_t kMaxLivePath = 4096;
char g_live[kMaxLive][kMaxLivePath];
volatile std::sig_atomic_t g_live_used[kMaxLive];

void remove_temporaries() {
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i]) syscalls().unlink(g_live[i]);
  }
}

extern "C" void remove_temporaries_and_end(int sig) {
  remove_temporaries();
  end_by(sig);
}

// ==== Stage two: the termination flag and its wake-up pipe ====

// The handler writes one byte to a non-blocking pipe besides setting the
// flag: a key wait that polls the pipe cannot miss a signal that arrives
// just before it blocks.
volatile std::sig_atomic_t g_terminate = 0;
int g_wake[2] = {-1, -1};

void wake() {
  if (g_wake[1] >= 0) {
    const char byte = 1;
    // Nothing to do when the pipe is full: it is readable already.
    [[maybe_unused]] const ssize_t n = syscalls().write(g_wake[1], &byte, 1);
  }
}

extern "C" void on_terminate(int) {
  g_terminate = 1;
  wake();
}

// The signal mask before SignalsHeld held stage one's signals back.
sigset_t g_mask_before_held;

// ==== The terminal's mode ====

int g_tty_fd = -1;
termios g_tty_mode;
volatile std::sig_atomic_t g_tty_kept = 0;

extern "C" void restore_terminal_and_end(int sig) {
  restore_terminal_mode();  // tcsetattr is async-signal-safe
  end_by(sig);
}

extern "C" void restore_terminal_at_exit() { restore_terminal_mode(); }

}  // namespace

void install_stage_one_signals() {
  ignore_write_signals();
  const sigset_t blocked = stage_one_ending_set();
  for (int sig : kStageOneEndingSignals) {
    if (current_handler(sig) == SIG_IGN) continue;
    set_handler(sig, remove_temporaries_and_end, blocked);
  }
}

void add_temporary(const std::string& host_path) {
  if (host_path.size() >= kMaxLivePath) return;
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i]) continue;
    host_path.copy(g_live[i], host_path.size());
    g_live[i][host_path.size()] = '\0';
    g_live_used[i] = 1;
    return;
  }
}

void drop_temporary(const std::string& host_path) {
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i] && host_path == g_live[i]) g_live_used[i] = 0;
  }
}

SignalsHeld::SignalsHeld() {
  const sigset_t held = stage_one_ending_set();
  ::sigprocmask(SIG_BLOCK, &held, &g_mask_before_held);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &g_mask_before_held, nullptr); }

void install_tool_signals() { install_stage_one_signals(); }

int end_by_closed_pipe() {
  remove_temporaries();
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
  end_by(SIGPIPE);
  return 128 + SIGPIPE;  // not reached: the default action ends the process
}

void install_stage_two_signals() {
  if (g_wake[0] < 0 && ::pipe(g_wake) == 0) {
    for (int fd : g_wake) {
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  ignore_write_signals();
  set_handler(SIGINT, SIG_IGN);
  set_handler(SIGQUIT, SIG_IGN);
  // A run in the background never stops for the terminal: its output still
  // goes there, and a read gives EIO, which ends the key input.
  set_handler(SIGTTOU, SIG_IGN);
  set_handler(SIGTTIN, SIG_IGN);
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

void guard_terminal_mode(int fd, const termios& saved) {
  g_tty_fd = fd;
  g_tty_mode = saved;
  g_tty_kept = 1;
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  std::atexit(restore_terminal_at_exit);  // NOLINT(cert-err33-c): fails only when out of memory, and then nothing helps
  sigset_t none;
  sigemptyset(&none);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    if (current_handler(sig) != SIG_DFL) continue;
    set_handler(sig, restore_terminal_and_end, none);
  }
}

void restore_terminal_mode() {
  if (g_tty_kept) {
    g_tty_kept = 0;
    ::tcsetattr(g_tty_fd, TCSADRAIN, &g_tty_mode);
  }
}

}  // namespace platform
