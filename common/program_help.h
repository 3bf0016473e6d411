// program_help.h - what the two stages answer to --help, -h and --version
// given as their only argument; every other argument list keeps its meaning.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The project's version, X.Y.Z.
std::string_view version();

// The text to write for an argument list that is exactly "--help" or "-h"
// (`usage`) or exactly "--version" ("<program> X.Y.Z" and a line end);
// nothing for every other list.
std::optional<std::string> help_or_version(const std::vector<std::string>& args, std::string_view program,
                                           std::string_view usage);

}  // namespace common
