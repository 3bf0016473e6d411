// process.h - replacing the running process with another program, found in
// the current directory, the running program's folder (Windows) and then
// along PATH, with the environment unchanged but for the library locks
// handed on (TAVREL_LIBRARY_LOCK, library_lock.h).
// No shell is involved: the arguments go to execv as a list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where `name` is started from: "./name" when the current directory holds a
// regular file of that exact name, else (on Windows) the running program's
// own folder when it holds one, else the first PATH entry that does
// (entries separated by ':', empty entries skipped, joined with '/' unless
// the entry ends with '/' or a backslash). `path_value` is PATH's value,
// nullopt when PATH is absent. The result is a host path; nullopt when no
// directory holds the program.
std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& path_value);

// Finds `name` as above and execs it with `args` (args[0] included). Returns
// only when the program was found nowhere (ENOENT) or its start failed: the
// errno of that failure. The search stops at the first file found.
int replace_process(std::string_view name, const std::vector<std::string>& args);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that a
// file the program opens never takes the place of standard input, output or
// error (messages would then land in it). Call first thing in main().
void ensure_standard_descriptors();

}  // namespace platform
