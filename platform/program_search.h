// program_search.h - the places a program is looked for along PATH, in the
// order they are tried. Pure string work, shared by the POSIX and Windows
// faces of process.cpp, which differ only in the separator, the joiner and
// how a place is tested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `file` in each entry of `path_value`, in order: entries separated by
// `separator`, empty entries skipped, each joined to `file` with `joiner`
// unless it already ends with '/' or a backslash.
std::vector<std::string> path_candidates(std::string_view path_value, char separator, char joiner,
                                         std::string_view file);

}  // namespace platform
