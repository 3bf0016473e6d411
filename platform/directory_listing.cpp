// directory_listing.cpp - a directory's entries with their kinds: the
// names from the face's listing, what each is from file_facts.
#include "platform/directory_listing.h"

#include <algorithm>

#include "platform/face.h"
#include "platform/path.h"

namespace platform {

bool list_directory(std::string_view dir, std::vector<DirectoryEntry>& entries) {
  std::string host = resolve(dir.empty() ? std::string_view(".") : dir);
  if (!host.empty() && host.back() != '/' && host.back() != kHostSeparator) host.push_back(kHostSeparator);
  std::vector<std::string> names;
  const bool complete = face::list_names(host, names);
  std::sort(names.begin(), names.end());
  std::string dos_dir(dir);
  if (!dos_dir.empty() && dos_dir.back() != '/' && dos_dir.back() != '\\') dos_dir += '/';
  for (std::string& name : names) {
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.kind = file_facts(dos_dir + name).kind;
    entry.link = face::is_link(host + name);
    entry.name = std::move(name);
    entries.push_back(std::move(entry));
  }
  return complete;
}

}  // namespace platform
