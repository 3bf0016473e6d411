// signals.h - every signal policy of the two programs, in one place.
//
// Stage one (install_stage_one_signals): SIGINT, SIGTERM, SIGHUP and SIGQUIT
//   end it as they would have, after the temporaries it registered here are
//   removed. SignalsHeld holds those signals back while the outputs are put
//   in place, so a signal never cuts the renames in half.
// Stage two (install_stage_two_signals): SIGINT and SIGQUIT are ignored, so
//   Ctrl-C and Ctrl-Break never stop a run; SIGTERM and SIGHUP only set a
//   flag, which the failure handling turns into its quit step, and wake a
//   wait for a key. SIGTTOU and SIGTTIN are ignored, so a run in the
//   background never stops for its terminal.
// The tool (install_tool_signals): stage one's policy; a closed standard
//   output ends a command by end_by_closed_pipe, as a filter ends.
// Both stages: SIGPIPE and SIGXFSZ are ignored. A message that cannot be
//   written (standard output or error a closed pipe) is lost and the run
//   goes on; a file that may grow no further is a failed write.
// The terminal (guard_terminal_mode, terminal_mode.h): the mode the console found is put
//   back at exit(), at a fatal signal and when the console goes.
//
// Handlers are installed with sigaction, never with SA_RESTART, so a
// blocked read returns when a signal arrives.
#pragma once

#include <string>

namespace platform {

// ---- Stage one ----

// A signal ignored by whoever started the program stays ignored.
void install_stage_one_signals();

// The temporaries to remove should a signal end the program (at most four,
// each path under 4096 bytes; a path that does not fit is not kept).
void add_temporary(const std::string& host_path);
void drop_temporary(const std::string& host_path);

// Holds stage one's ending signals back for its lifetime (a pending one
// acts when it goes). One at a time: the mask before it is kept in
// signals.cpp, so that this header names no type of one system.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// ---- Stage two ----

void install_stage_two_signals();

// True once SIGTERM or SIGHUP has arrived (or request_termination ran).
bool termination_requested();

// Sets the flag as the handler does; for tests and the in-memory console.
void request_termination();
// Clears the flag; for tests.
void clear_termination();

// The read end of a pipe that becomes readable when the flag is set, for
// waits with poll(); -1 before install_stage_two_signals().
int termination_wake_fd();

// ---- The help library tool ----

// The commands that write results take stage one's policy: SIGPIPE and
// SIGXFSZ ignored, so that a closed pipe and the file-size limit come back
// as failed writes; SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the
// temporaries registered above and end the process as they would have.
void install_tool_signals();

// Ends the process as a write to a closed pipe ends a filter, once the
// registered temporaries are removed: by SIGPIPE with its default action
// (status 141 in the shell). Where the system has no such signal, returns
// the status to exit with (141).
int end_by_closed_pipe();

// ---- The terminal's mode ----

// guard_terminal_mode and restore_terminal_mode: terminal_mode.h.

}  // namespace platform
