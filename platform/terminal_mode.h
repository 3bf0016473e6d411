// terminal_mode.h - the terminal's mode that the console changed, kept by
// the signal handling of signals.h so that it is put back on every way out.
// POSIX only: the Windows console needs no such guard.
#pragma once

#include <termios.h>

namespace platform {

// Remembers `saved`, the mode of terminal `fd` before the console changed
// it, and puts it back at exit() and when SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT end the program (unless a handler, a sanitizer's, is there).
void guard_terminal_mode(int fd, const termios& saved);
// Puts the remembered mode back now, once; nothing when none is kept.
void restore_terminal_mode();

}  // namespace platform
