// source_walk.h - the help sources under a directory, for `check DIR`: a
// tree is walked as rg walks one, directory by directory, each one's names
// in byte order; hidden entries (a name that begins with a dot) and
// symbolic links to directories are left out.
#pragma once

#include <string>
#include <vector>

#include "tool/cli/commands.h"

namespace tool {

// True when `target` is a directory to look for help sources in rather
// than a help library: a directory (links followed) that holds no help
// table and no text store itself and, when it is an application name (no
// dot in its last component), whose library by --library, TVL_L or the
// name has no help table either.
bool is_source_directory(const std::string& target, const CommonOptions& common);

// Appends every help source under `dir` (a file whose name ends in .hlp, in
// any case), each as `dir`/name. False after a message when a directory in
// the tree cannot be listed to its end; what could be listed is appended.
bool find_help_sources(const std::string& dir, std::vector<std::string>& sources);

}  // namespace tool
