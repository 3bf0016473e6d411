// process_state.h - what a running program is doing, read from /proc, for the
// tests that act on a program at a moment of its run: the system call it
// waits in, what it has read, what waits unread on its terminal, the
// signals not yet taken. A test waits for one of these (with a bounded
// wait_until) instead of sleeping and hoping the program got there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace process_state {

// The system call `pid` waits in (a SYS_* number), -1 while it runs or when
// it cannot be read.
long waiting_call(pid_t pid);

// It waits in one of `calls`.
bool waits_in(pid_t pid, std::initializer_list<long> calls);
// It waits for input: in a read, or in a poll or select of its descriptors.
bool waits_for_input(pid_t pid);
// It waits for input with no time limit: done with all it had, including a
// timed wait for the rest of an escape sequence, it waits for the next key.
bool waits_for_input_untimed(pid_t pid);
// It waits in a pause (nanosleep, clock_nanosleep): a step of a timed wait.
bool waits_in_pause(pid_t pid);
// It waits to open a file (a FIFO without its other end).
bool waits_in_open(pid_t pid);

// The bytes it has read so far through read calls of any kind; -1 when
// unknown.
std::int64_t bytes_read(pid_t pid);

// The bytes that wait unread on its standard input (a terminal or a pipe);
// -1 when that cannot be looked at.
int unread_input(pid_t pid);

// It has read `count` bytes more than `before` (a bytes_read value) and
// waits for input again, with nothing left unread on its standard input:
// it has taken the keys written to it and waits for the next.
bool took_input(pid_t pid, std::int64_t before, std::int64_t count);

// `sig` is sent to it and not yet taken.
bool signal_pending(pid_t pid, int sig);

// The times it has given up the processor of its own accord (waited in a
// call that blocked); -1 when unknown. Each step of a timed wait counts one.
std::int64_t waits_so_far(pid_t pid);

}  // namespace process_state
