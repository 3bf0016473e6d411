// signals.h - the signals of stage two: SIGINT and SIGQUIT are ignored, so
// Ctrl-C and Ctrl-Break never stop a run; SIGTERM and SIGHUP only set a
// flag, which the failure handling turns into its quit step, and wake a
// console that waits for a key.
#pragma once

namespace platform {

// Installs the handlers (without SA_RESTART, so a blocked read returns).
void install_signal_handlers();

// True once SIGTERM or SIGHUP has arrived (or request_termination ran).
bool termination_requested();

// Sets the flag as the handler does; for tests and the in-memory console.
void request_termination();
// Clears the flag; for tests.
void clear_termination();

// The read end of a pipe that becomes readable when the flag is set, for
// waits with poll(); -1 before install_signal_handlers().
int termination_wake_fd();

}  // namespace platform
