// program_search.cpp - where a program is looked for: the current
// directory, then the running program's own folder where the system has
// programs look there (Windows), then each PATH entry in order. The names
// are the face's (face.h).
#include "platform/program_search.h"

#include "platform/face.h"
#include "platform/path.h"
#include "platform/process.h"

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

std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& path_value) {
  const face::ProgramNaming& naming = face::kProgramNaming;
  const std::string file = std::string(name) + std::string(naming.suffix);
  const std::string here = std::string(naming.here) + file;
  if (face::is_regular_file(here)) return here;
  if (const std::optional<std::string> folder = face::program_folder()) {
    const std::string beside = *folder + file;
    if (face::is_regular_file(beside)) return beside;
  }
  if (!path_value) return std::nullopt;
  for (std::string& candidate : path_candidates(*path_value, naming.path_separator, naming.joiner, file)) {
    candidate = to_host(candidate);
    if (face::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace platform
