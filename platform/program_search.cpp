// program_search.cpp - the PATH entries joined with a program's file name.
#include "platform/program_search.h"

namespace platform {

std::vector<std::string> path_candidates(std::string_view path_value, char separator, char joiner,
                                         std::string_view file) {
  std::vector<std::string> candidates;
  while (true) {
    const std::size_t end = path_value.find(separator);
    const std::string_view entry = path_value.substr(0, end);
    if (!entry.empty()) {
      std::string candidate(entry);
      if (entry.back() != '/' && entry.back() != '\\') candidate += joiner;
      candidates.push_back(candidate.append(file));
    }
    if (end == std::string_view::npos) break;
    path_value.remove_prefix(end + 1);
  }
  return candidates;
}

}  // namespace platform
