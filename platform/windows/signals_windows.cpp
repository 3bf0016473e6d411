// signals_windows.cpp - the signal policies of both stages on Windows,
// where the console's control events stand in for the signals: Ctrl-C and
// Ctrl-Break for SIGINT and SIGQUIT, closing the console, logging off and
// shutting down for SIGHUP and SIGTERM. A handler runs in a thread of its
// own, and the process ends when it returns from the last three.
#include "platform/signals.h"

#include <atomic>
#include <cstring>

#include "platform/syscalls.h"
#include "platform/windows/termination_event.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

// ==== Stage one: temporaries removed, then the event ends the run ====

constexpr int kMaxLive = 4;
constexpr std::size_t kMaxLivePath = 4096;
char g_live[kMaxLive][kMaxLivePath];
bool g_live_used[kMaxLive];
// Guards the list above.
SRWLOCK g_live_lock = SRWLOCK_INIT;
// Taken by SignalsHeld; the handler takes it first, so it waits while the
// outputs are put in place (which drops their temporaries from the list).
SRWLOCK g_held = SRWLOCK_INIT;

// With g_live_lock held. A temporary is open with FILE_SHARE_DELETE: it
// goes when the process has closed it, which ending the process does.
void remove_temporaries() {
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i]) syscalls().delete_file(g_live[i]);
    g_live_used[i] = false;
  }
}

BOOL WINAPI remove_temporaries_and_end(DWORD) {
  // Ends the process as a signal would: at once, with the status the
  // system gives a run ended by Ctrl-C (the default handling of some
  // systems, wine's among them, exits with 0, a failure reported as
  // success).
  AcquireSRWLockExclusive(&g_held);
  AcquireSRWLockExclusive(&g_live_lock);  // held to the end: no temporary is added after
  remove_temporaries();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// ==== Stage two: a flag, which the failure handling turns into its quit step ====

std::atomic<bool> g_terminate{false};

BOOL WINAPI stage_two_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // ignored
    default:
      request_termination();
      // Returning would end the process at once; the main thread's quit
      // step closes the tables and exits (the system waits some seconds).
      Sleep(INFINITE);
      return TRUE;
  }
}

}  // namespace

void install_stage_one_signals() { SetConsoleCtrlHandler(remove_temporaries_and_end, TRUE); }

void add_temporary(const std::string& host_path) {
  if (host_path.size() >= kMaxLivePath) return;
  AcquireSRWLockExclusive(&g_live_lock);
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i]) continue;
    std::memcpy(g_live[i], host_path.c_str(), host_path.size() + 1);
    g_live_used[i] = true;
    break;
  }
  ReleaseSRWLockExclusive(&g_live_lock);
}

void drop_temporary(const std::string& host_path) {
  AcquireSRWLockExclusive(&g_live_lock);
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i] && host_path == g_live[i]) g_live_used[i] = false;
  }
  ReleaseSRWLockExclusive(&g_live_lock);
}

SignalsHeld::SignalsHeld() { AcquireSRWLockExclusive(&g_held); }
SignalsHeld::~SignalsHeld() { ReleaseSRWLockExclusive(&g_held); }

void install_tool_signals() { install_stage_one_signals(); }

// No signal ends a filter here: a closed pipe is a status, the one a POSIX
// shell shows.
int end_by_closed_pipe() {
  AcquireSRWLockExclusive(&g_live_lock);
  remove_temporaries();
  ReleaseSRWLockExclusive(&g_live_lock);
  return 141;
}

void install_stage_two_signals() {
  termination_event();
  SetConsoleCtrlHandler(stage_two_event, TRUE);
}

bool termination_requested() { return g_terminate.load(); }

void request_termination() {
  g_terminate = true;
  SetEvent(termination_event());
}

void clear_termination() {
  g_terminate = false;
  ResetEvent(termination_event());
}

// Waits on Windows use termination_event(); there is no pipe.
int termination_wake_fd() { return -1; }

HANDLE termination_event() {
  static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace platform
