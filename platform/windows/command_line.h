// command_line.h - arguments put on a Windows command line. A program's C
// runtime splits its command line back into arguments at blanks and TABs, a
// stretch in double quotes staying one argument; _spawnv and CreateProcess
// join the arguments with blanks and quote nothing themselves.
#pragma once

#include <string>

namespace platform {

// `arg` as it must stand on a command line to come back as it is: in double
// quotes when it is empty or holds a blank, a TAB or a quote, with a
// backslash before each quote and the backslashes before a quote or the
// closing quote doubled.
std::string quoted_argument(const std::string& arg);

}  // namespace platform
