// library_locker.cpp - another run on a help library, as far as its lock
// goes: takes the library lock on a directory (platform::LibraryLock) and
// holds it until standard input ends, or hands it on to a program it
// replaces itself with:
//   library_locker DIR                  hold until standard input ends
//   library_locker DIR PROGRAM [ARGS]   take, hand on, execv PROGRAM
// Writes "waiting\n" when another process holds the lock, then "held\n" once
// it is taken. Exit status: 0 after letting go, 3 when SIGTERM ended the
// wait, 4 for a directory that does not exist, 5 when it cannot be locked,
// 127 when PROGRAM cannot be started. Never longer than a minute.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/library_lock.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_term(int) { g_stop = 1; }

void say(const char* text) {
  const std::string s = text;
  if (::write(1, s.data(), s.size()) < 0) ::_exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    say("usage: library_locker DIR [PROGRAM [ARGS...]]\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = on_term;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);

  platform::LibraryLock::Wait wait;
  wait.on_wait = [] { say("waiting\n"); };
  wait.stop = [] { return g_stop != 0; };
  platform::LibraryLock lock = platform::LibraryLock::take(argv[1], wait);
  switch (lock.state()) {
    case platform::LibraryLock::State::kHeld:
      break;
    case platform::LibraryLock::State::kStopped:
      return 3;
    case platform::LibraryLock::State::kNoDirectory:
      return 4;
    case platform::LibraryLock::State::kUnlocked:
      return 5;
  }
  say("held\n");
  if (argc > 2) {
    lock.hand_on();
    ::execv(argv[2], argv + 2);
    return 127;
  }
  ::alarm(60);
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  return 0;
}
