// driver.h - tavrelh1: banner, command line, the three files, the
// compilation, and the handoff to tavrelh2 by replacing the process.
// Only main exits: run() returns the exit status when it does not become
// stage two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stage1 {

// Each path name is built in a 256-byte buffer: at most 255 characters.
// Windows reaches paths of up to 32,767 characters through their long form
// (\\?\C:\...), and a path that the system takes is not cut short there.
#ifdef _WIN32
constexpr std::size_t kMaxPathLen = 32767;
#else
constexpr std::size_t kMaxPathLen = 255;
#endif

struct Paths {
  std::string source;  // <application>.hlp
  std::string store;   // <library>\helptext.txt
  std::string index;   // <application>.hl2
};

// The paths of `application` with the help library directory `library`
// (common::library_directory's). The backslash before helptext.txt is
// always added.
Paths build_paths(std::string_view application, std::string_view library);

// Runs stage one with the command-line arguments (argv[0] left out). Returns
// only when it stops: with status 1.
int run(const std::vector<std::string>& args);

}  // namespace stage1
