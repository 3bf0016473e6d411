// anchors_posix.cpp - paths in a directory held open go through its
// descriptor.
#include "platform/posix/anchors.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/path.h"
#include "platform/syscalls.h"

namespace platform::posix {

namespace {

// Sends file calls through a directory's open descriptor when the path's directory is registered
// here, and to the plain call otherwise. anchor() records a descriptor under two spellings of its
// directory, and drop_anchor() removes it again. The path calls split a path with at(), which
// looks its directory part up among the resolved spellings by plain string comparison. The list is
// shared by the whole process and takes no lock of its own.
struct Anchor {
  std::string built;     // the directory's host path as built, before any lookup
  std::string resolved;  // and as it was looked up
  int fd;
};

std::vector<Anchor>& anchors() {
  static std::vector<Anchor> held;
  return held;
}

// A directory's path without the separators at its end ("/" stays).
std::string_view trimmed(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir;
}

// Where a host path's name lies: in a held directory (its descriptor and
// the name), or not (AT_FDCWD).
struct At {
  int dir = AT_FDCWD;
  std::string name;
};

At at(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view dir =
      slash == std::string::npos ? std::string_view(".") : std::string_view(path).substr(0, slash);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const int fd = anchored_host_dir(std::string(dir.empty() ? "/" : dir));
  if (fd < 0) return {};
  return {fd, name};
}

}  // namespace

void anchor(std::string_view dos_dir, const std::string& host_dir, int fd) {
  anchors().push_back({std::string(trimmed(to_host(dos_dir))), std::string(trimmed(host_dir)), fd});
}

// Must run before the descriptor is closed: the system may reuse its number, and paths would then
// land in an unrelated directory. One descriptor can stand in several entries, since
// LibraryLock::also_holds adds another name for it, so the scan goes on after a match.
void drop_anchor(int fd) {
  std::vector<Anchor>& held = anchors();
  for (auto it = held.begin(); it != held.end();) it = it->fd == fd ? held.erase(it) : it + 1;
}

int anchored_dos_dir(std::string_view dos_dir, std::string& host_dir) {
  const std::string built(trimmed(to_host(dos_dir)));
  for (const Anchor& a : anchors()) {
    if (a.built == built) {
      host_dir = a.resolved;
      return a.fd;
    }
  }
  return -1;
}

int anchored_host_dir(const std::string& host_dir) {
  const std::string_view dir = trimmed(host_dir.empty() ? std::string_view(".") : std::string_view(host_dir));
  for (const Anchor& a : anchors()) {
    if (a.resolved == dir) return a.fd;
  }
  return -1;
}

int open_path(const std::string& path, int flags, mode_t mode) {
  const At a = at(path);
  if (a.dir == AT_FDCWD) return syscalls().open(path.c_str(), flags, mode);
  return syscalls().openat(a.dir, a.name.c_str(), flags, mode);
}

int stat_path(const std::string& path, struct stat* st) {
  const At a = at(path);
  if (a.dir == AT_FDCWD) return syscalls().stat(path.c_str(), st);
  return syscalls().fstatat(a.dir, a.name.c_str(), st, 0);
}

int lstat_path(const std::string& path, struct stat* st) {
  const At a = at(path);
  if (a.dir == AT_FDCWD) return syscalls().lstat(path.c_str(), st);
  return syscalls().fstatat(a.dir, a.name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

int unlink_path(const std::string& path) {
  const At a = at(path);
  if (a.dir == AT_FDCWD) return syscalls().unlink(path.c_str());
  return syscalls().unlinkat(a.dir, a.name.c_str(), 0);
}

int rename_path(const std::string& from, const std::string& to) {
  const At a = at(from);
  const At b = at(to);
  if (a.dir == AT_FDCWD && b.dir == AT_FDCWD) return syscalls().rename(from.c_str(), to.c_str());
  // Each side is chosen separately: a held side passes its descriptor and bare name, the other
  // AT_FDCWD and its full path.
  return syscalls().renameat(a.dir, a.dir == AT_FDCWD ? from.c_str() : a.name.c_str(), b.dir,
                             b.dir == AT_FDCWD ? to.c_str() : b.name.c_str());
}

int link_path(const std::string& from, const std::string& to) {
  const At a = at(from);
  const At b = at(to);
  if (a.dir == AT_FDCWD && b.dir == AT_FDCWD) return syscalls().link(from.c_str(), to.c_str());
  return syscalls().linkat(a.dir, a.dir == AT_FDCWD ? from.c_str() : a.name.c_str(), b.dir,
                           b.dir == AT_FDCWD ? to.c_str() : b.name.c_str(), 0);
}

DIR* open_listing(const std::string& dir) {
  const int held = anchored_host_dir(dir);
  if (held < 0) return syscalls().opendir(dir.empty() ? "." : dir.c_str());
  // A descriptor of its own for the stream (closedir closes it), opened
  // through the held one.
  const int fd = syscalls().openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  DIR* d = syscalls().fdopendir(fd);
  // Without a stream nothing else owns the new descriptor, so it is closed here; the held one
  // stays open.
  if (d == nullptr) syscalls().close(fd);
  return d;
}

}  // namespace platform::posix
