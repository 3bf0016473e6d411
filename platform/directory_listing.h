// directory_listing.h - the entries of a directory, each with what it
// names, for the tool's walks over a tree of files (check DIR). Written
// once for every system on the face's listing (face.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace platform {

struct DirectoryEntry {
  std::string name;
  FileKind kind = FileKind::kMissing;  // what it names, links followed
  bool link = false;                   // a symbolic link (a reparse point) itself
};

// The entries of the directory that the DOS-style path `dir` names ("." and
// ".." left out), in byte order of their names. False when the directory
// cannot be listed to its end; the entries listed are kept.
bool list_directory(std::string_view dir, std::vector<DirectoryEntry>& entries);

}  // namespace platform
