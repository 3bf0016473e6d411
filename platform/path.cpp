// path.cpp - host paths and case-insensitive name lookup.
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

#include "platform/syscalls.h"

namespace platform {

namespace {

bool exists(const std::string& host_path) {
  struct stat st;
  return syscalls().lstat(host_path.c_str(), &st) == 0;
}

// The first name in byte order in `dir` that equals `name` ignoring case.
std::optional<std::string> find_case_variant(const std::string& dir, std::string_view name) {
  DIR* d = syscalls().opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = syscalls().readdir(d)) {
    std::string_view candidate(entry->d_name);
    if (!equal_ignoring_case(candidate, name)) continue;
    if (!best || candidate < *best) best = std::string(candidate);
  }
  syscalls().closedir(d);
  return best;
}

}  // namespace

std::string to_host(std::string_view dos_path) {
  std::string host(dos_path);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

std::string resolve(std::string_view dos_path) {
  const std::string host = to_host(dos_path);
  std::string done;  // the resolved prefix, up to and including the last '/'
  std::size_t pos = 0;
  while (pos <= host.size()) {
    std::size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    std::string_view component(host.data() + pos, slash - pos);
    std::string name(component);
    if (!component.empty() && component != "." && component != ".." && !exists(done + name)) {
      // The directory to search is the prefix without its trailing '/'
      // (or "/" itself for the root).
      std::string dir = done;
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::optional<std::string> variant = find_case_variant(dir, component);
      if (!variant) return done + host.substr(pos);
      name = *variant;
    }
    done += name;
    if (slash == host.size()) break;
    done += '/';
    pos = slash + 1;
  }
  return done;
}

std::string host_dir(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

}  // namespace platform
