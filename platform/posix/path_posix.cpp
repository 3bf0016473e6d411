// path_posix.cpp - host paths and case-insensitive name lookup.
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>

#include "platform/posix/anchors.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

bool exists(const std::string& host_path) {
  struct stat st;
  return posix::lstat_path(host_path, &st) == 0;
}

// The first name in byte order in `dir` that equals `name` ignoring case.
std::optional<std::string> find_case_variant(const std::string& dir, std::string_view name) {
  DIR* d = posix::open_listing(dir);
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

namespace {

// A file in a directory that the run holds open: its name is looked up
// there, through the directory's descriptor, never through the path.
std::optional<std::string> resolve_held(std::string_view dos_path) {
  const std::size_t sep = dos_path.find_last_of("\\/");
  std::string dir;
  if (posix::anchored_dos_dir(dos_directory(dos_path), dir) < 0) return std::nullopt;
  const std::string name = to_host(dos_path.substr(sep == std::string_view::npos ? 0 : sep + 1));
  // (In the current directory the name stays bare, as it was built.)
  std::string host = (dir == "/" ? "/" : dir == "." ? "" : dir + "/") + name;
  if (name.empty() || name == "." || name == ".." || exists(host)) return host;
  const std::optional<std::string> variant = find_case_variant(dir, name);
  if (variant) host.replace(host.size() - name.size(), name.size(), *variant);
  return host;
}

}  // namespace

std::string resolve(std::string_view dos_path) {
  if (std::optional<std::string> held = resolve_held(dos_path)) return *std::move(held);
  // A case variant is as long as the name it stands for: it replaces that
  // component in place, and the path is built once.
  std::string host = to_host(dos_path);
  std::string prefix;  // host up to the end of the component looked at
  prefix.reserve(host.size());
  std::size_t pos = 0;
  while (pos <= host.size()) {
    std::size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    const std::string_view component(host.data() + pos, slash - pos);
    prefix.assign(host, 0, slash);
    if (!component.empty() && component != "." && component != ".." && !exists(prefix)) {
      // The directory to search is the prefix without its trailing '/'
      // (or "/" itself for the root).
      prefix.resize(pos > 1 ? pos - 1 : pos);
      const std::optional<std::string> variant = find_case_variant(prefix, component);
      if (!variant) break;  // this component and those after it stay as built
      host.replace(pos, variant->size(), *variant);
    }
    pos = slash + 1;
  }
  return host;
}

std::string host_dir(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string full_host_path(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return host_path;
  return std::string(cwd) + "/" + host_path;
}

}  // namespace platform
