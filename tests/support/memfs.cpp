// memfs.cpp - the in-memory file system: a tree of nodes, a table of open
// files, and the calls of the platform's table written over them.
#include "support/memfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

namespace testing_support {

namespace {

constexpr mode_t kUmask = 022;
constexpr int kFirstFd = 3;
constexpr int kMaxOpen = 256;  // EMFILE beyond this
// The buffers kept for new files: at most kKeptCount, each of more than
// kKeptMin bytes (smaller ones cost little to grow again) and at most
// kKeptMax (a larger one would hold much memory for the odd input).
constexpr std::size_t kKeptCount = 16;
constexpr std::size_t kKeptMin = 4096;
constexpr std::size_t kKeptMax = 4u << 20;

// The buffers of files that are gone, kept for new files: a fuzz target
// resets the file system for every input and its files, grown from nothing
// each time, would reallocate again and again as they grow.
std::vector<std::string>& spare_buffers() {
  static std::vector<std::string> spare;
  return spare;
}

struct Node : std::enable_shared_from_this<Node> {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    std::vector<std::string>& spare = spare_buffers();
    const std::size_t bytes = data.capacity();
    if (bytes > kKeptMin && bytes <= kKeptMax && spare.size() < kKeptCount) spare.push_back(std::move(data));
  }

  bool dir = false;
  mode_t perm = 0644;
  ino_t ino = 0;
  nlink_t links = 0;  // names of a file; 2 + subdirectories for a directory
  std::string data;
  std::map<std::string, std::shared_ptr<Node>, std::less<>> entries;  // found by string_view
  std::weak_ptr<Node> parent;                                         // of a directory; the root is its own
  bool held_by_other = false;                                         // flock(LOCK_EX) of another process
};

std::shared_ptr<Node> shared(Node* node) { return node != nullptr ? node->shared_from_this() : nullptr; }

struct OpenFile {
  std::shared_ptr<Node> node;
  off_t pos = 0;
  bool readable = false;
  bool writable = false;
  bool append = false;
  int lock = 0;      // 0, LOCK_SH or LOCK_EX
  std::string path;  // as opened, for the calls that name a file in it
};

struct DirStream {
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> names;
  std::size_t next = 0;
  dirent entry{};
};

// What a path names: the directory it lies in, its last component and the
// node there (null when no such entry exists), or an error.
struct Lookup {
  int error = 0;
  std::shared_ptr<Node> parent;
  std::string name;  // "" when the path names a directory by "/", "." or ".."
  std::shared_ptr<Node> node;
  bool trailing_slash = false;
};

// What a power cut may keep: the disk as it stood at the start of the
// model, and every change since, in order, with how many of each file's and
// each directory's changes are flushed.
struct PowerLog {
  enum Kind { kWrite, kTruncate, kName, kUnname, kRename };
  static constexpr std::size_t kPage = 4096;
  struct Change {
    Kind kind;
    ino_t ino = 0;       // the file written or named
    std::size_t at = 0;  // where a write goes; a truncate's length
    std::string bytes;   // what a write wrote
    ino_t dir = 0;       // the directory named in
    std::string name;
    ino_t to_dir = 0;  // where a rename goes
    std::string to_name;
  };
  bool on = false;
  ino_t root = 0;
  std::map<ino_t, std::string> data;                    // each file's bytes at the start
  std::map<ino_t, std::map<std::string, ino_t>> names;  // each directory's names at the start
  std::vector<Change> changes;
  std::map<ino_t, std::vector<std::size_t>> by_file;  // a file's writes and truncates
  std::map<ino_t, std::vector<std::size_t>> by_dir;   // a directory's name changes
  std::map<ino_t, std::size_t> flushed;               // of by_file or by_dir, how many are on the disk
  std::size_t flushes = 0;

  void clear() { *this = PowerLog{}; }

  void add(Change c) {
    if (!on) return;
    const std::size_t i = changes.size();
    if (c.kind == kWrite || c.kind == kTruncate) {
      by_file[c.ino].push_back(i);
    } else {
      by_dir[c.dir].push_back(i);
      if (c.kind == kRename && c.to_dir != c.dir) by_dir[c.to_dir].push_back(i);
    }
    changes.push_back(std::move(c));
  }

  // fsync on a file or directory: everything it changed so far is on the
  // disk.
  void flush(ino_t ino, bool dir) {
    if (!on) return;
    const auto& list = dir ? by_dir : by_file;
    const auto it = list.find(ino);
    if (it != list.end()) flushed[ino] = it->second.size();
    ++flushes;
  }
};

}  // namespace

struct MemFs::Impl {
  PowerLog power;
  MemFs* owner = nullptr;
  std::shared_ptr<Node> root;
  ino_t next_ino = 1;
  std::vector<std::unique_ptr<OpenFile>> files;  // by descriptor
  std::vector<std::unique_ptr<DirStream>> dirs;
  // Open files and listings that were closed, kept for the next open or
  // opendir: a fuzz target makes dozens of each for every input.
  std::vector<std::unique_ptr<OpenFile>> spare_files;
  std::vector<std::unique_ptr<DirStream>> spare_dirs;
  std::size_t stdin_pos = 0;

  std::shared_ptr<Node> new_node(bool dir, mode_t perm) {
    auto n = std::make_shared<Node>();
    std::vector<std::string>& spare = spare_buffers();
    if (!dir && !spare.empty()) {
      n->data = std::move(spare.back());
      n->data.clear();
      spare.pop_back();
    }
    n->dir = dir;
    n->perm = perm & 07777;
    n->ino = next_ino++;
    n->links = dir ? 2 : 0;
    return n;
  }

  std::unique_ptr<OpenFile> new_open_file() {
    if (spare_files.empty()) return std::make_unique<OpenFile>();
    std::unique_ptr<OpenFile> f = std::move(spare_files.back());
    spare_files.pop_back();
    *f = OpenFile{};
    return f;
  }

  void keep_closed(std::unique_ptr<OpenFile> f) {
    f->node.reset();
    spare_files.push_back(std::move(f));
  }

  std::unique_ptr<DirStream> new_dir_stream() {
    if (spare_dirs.empty()) return std::make_unique<DirStream>();
    std::unique_ptr<DirStream> d = std::move(spare_dirs.back());
    spare_dirs.pop_back();
    d->next = 0;
    d->entry = {};
    return d;
  }

  void keep_closed(std::unique_ptr<DirStream> d) {
    d->names.clear();  // the capacity stays
    spare_dirs.push_back(std::move(d));
  }

  void clear() {
    for (auto& f : files) {
      if (f) keep_closed(std::move(f));
    }
    files.clear();
    for (auto& d : dirs) keep_closed(std::move(d));
    dirs.clear();
    stdin_pos = 0;
    next_ino = 1;
    power.clear();
    root = new_node(true, 0755);
    root->parent = root;
  }

  Lookup lookup(std::string_view path) const {
    Lookup r;
    if (path.empty()) {
      r.error = ENOENT;
      return r;
    }
    if (path.size() >= PATH_MAX) {
      r.error = ENAMETOOLONG;
      return r;
    }
    // The walk holds plain pointers (the tree owns the nodes); only the
    // result takes shares in them.
    Node* dir = root.get();
    std::size_t pos = 0;
    for (;;) {
      while (pos < path.size() && path[pos] == '/') ++pos;
      const std::size_t end = std::min(path.find('/', pos), path.size());
      const std::string_view part = path.substr(pos, end - pos);
      std::size_t after = end;
      while (after < path.size() && path[after] == '/') ++after;
      const bool last = after >= path.size();
      if (last) r.trailing_slash = end < path.size();
      if (part.size() > NAME_MAX) {
        r.error = ENAMETOOLONG;
        return r;
      }
      Node* next = nullptr;
      if (part.empty() || part == ".") {
        next = dir;
      } else if (part == "..") {
        next = dir->parent.lock().get();
      } else {
        const auto it = dir->entries.find(part);
        if (it != dir->entries.end()) next = it->second.get();
      }
      if (last) {
        const bool named = !part.empty() && part != "." && part != "..";
        r.parent = named ? shared(dir) : next->parent.lock();
        r.name = named ? std::string(part) : std::string();
        r.node = shared(next);
        if (next && !next->dir && r.trailing_slash) r.error = ENOTDIR;
        return r;
      }
      if (!next) {
        r.error = ENOENT;
        return r;
      }
      if (!next->dir) {
        r.error = ENOTDIR;
        return r;
      }
      dir = next;
      pos = end;
    }
  }

  OpenFile* file(int fd) {
    if (fd < kFirstFd || static_cast<std::size_t>(fd) >= files.size()) return nullptr;
    return files[static_cast<std::size_t>(fd)].get();
  }

  int add_file(std::unique_ptr<OpenFile> f) {
    if (files.size() < static_cast<std::size_t>(kFirstFd)) files.resize(kFirstFd);
    for (std::size_t fd = kFirstFd; fd < files.size(); ++fd) {
      if (!files[fd]) {
        files[fd] = std::move(f);
        return static_cast<int>(fd);
      }
    }
    if (files.size() >= static_cast<std::size_t>(kMaxOpen)) return -EMFILE;
    files.push_back(std::move(f));
    return static_cast<int>(files.size() - 1);
  }

  // True when a lock `op` (LOCK_SH or LOCK_EX) of `self` conflicts with
  // another holder of the node.
  bool conflicts(const OpenFile* self, int op) const {
    if (self->node->held_by_other) return true;
    for (const auto& f : files) {
      if (!f || f.get() == self || f->node != self->node || f->lock == 0) continue;
      if (op == LOCK_EX || f->lock == LOCK_EX) return true;
    }
    return false;
  }
};

namespace {

MemFs::Impl* g_fs = nullptr;

int fail(int error) {
  errno = error;
  return -1;
}

// Every call of the table starts here.
void entered() {
  if (g_fs->owner->before_call) g_fs->owner->before_call();
}

bool writable_dir(const Node& dir) { return (dir.perm & S_IWUSR) != 0; }

void fill_stat(const Node& n, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = 1;
  st->st_ino = n.ino;
  st->st_mode = (n.dir ? S_IFDIR : S_IFREG) | n.perm;
  st->st_nlink = n.links;
  st->st_size = n.dir ? 4096 : static_cast<off_t>(n.data.size());
  st->st_blksize = 4096;
  st->st_blocks = (st->st_size + 511) / 512;
}

int fs_open(const char* path, int flags, mode_t mode) {
  entered();
  Lookup at = g_fs->lookup(path);
  if (at.error != 0) return fail(at.error);
  const int access = flags & O_ACCMODE;
  const bool write = access == O_WRONLY || access == O_RDWR;
  std::shared_ptr<Node> node = at.node;
  if (!node) {
    if ((flags & O_CREAT) == 0) return fail(ENOENT);
    if (at.trailing_slash) return fail(EISDIR);
    if (!writable_dir(*at.parent)) return fail(EACCES);
    node = g_fs->new_node(false, mode & ~kUmask);
  } else {
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return fail(EEXIST);
    if (node->dir) {
      if (write || (flags & O_CREAT) != 0) return fail(EISDIR);
    } else {
      if ((flags & O_DIRECTORY) != 0) return fail(ENOTDIR);
      if (write && (node->perm & S_IWUSR) == 0) return fail(EACCES);
      if (access != O_WRONLY && (node->perm & S_IRUSR) == 0) return fail(EACCES);
    }
  }
  std::unique_ptr<OpenFile> f = g_fs->new_open_file();
  f->node = node;
  f->readable = access != O_WRONLY;
  f->writable = write;
  f->append = (flags & O_APPEND) != 0;
  f->path = path;
  const int fd = g_fs->add_file(std::move(f));
  if (fd < 0) return fail(-fd);
  if (!at.node) {
    node->links = 1;
    at.parent->entries.emplace(at.name, node);
    g_fs->power.add({PowerLog::kName, node->ino, 0, {}, at.parent->ino, at.name, 0, {}});
  }
  if (write && (flags & O_TRUNC) != 0) {
    node->data.clear();
    g_fs->power.add({PowerLog::kTruncate, node->ino, 0, {}, 0, {}, 0, {}});
  }
  return fd;
}

int fs_close(int fd) {
  entered();
  if (fd >= 0 && fd < kFirstFd) return 0;
  if (g_fs->file(fd) == nullptr) return fail(EBADF);
  g_fs->keep_closed(std::move(g_fs->files[static_cast<std::size_t>(fd)]));
  return 0;
}

ssize_t fs_read(int fd, void* buf, std::size_t len) {
  entered();
  if (fd == 0) {
    const std::string& in = g_fs->owner->standard_input;
    std::size_t n = std::min(len, in.size() - std::min(in.size(), g_fs->stdin_pos));
    if (g_fs->owner->read_chunk > 0) n = std::min(n, g_fs->owner->read_chunk);
    if (n > 0) std::memcpy(buf, in.data() + g_fs->stdin_pos, n);
    g_fs->stdin_pos += n;
    return static_cast<ssize_t>(n);
  }
  OpenFile* f = g_fs->file(fd);
  if (f == nullptr || !f->readable) return fail(EBADF);
  if (f->node->dir) return fail(EISDIR);
  const std::string& data = f->node->data;
  const std::size_t at = static_cast<std::size_t>(f->pos);
  if (at >= data.size()) return 0;
  std::size_t n = std::min(len, data.size() - at);
  if (g_fs->owner->read_chunk > 0) n = std::min(n, g_fs->owner->read_chunk);
  std::memcpy(buf, data.data() + at, n);
  f->pos += static_cast<off_t>(n);
  return static_cast<ssize_t>(n);
}

ssize_t fs_write(int fd, const void* buf, std::size_t len) {
  entered();
  if (fd == 1 || fd == 2) {
    std::string& out = fd == 1 ? g_fs->owner->standard_output : g_fs->owner->standard_error;
    out.append(static_cast<const char*>(buf), len);
    return static_cast<ssize_t>(len);
  }
  OpenFile* f = g_fs->file(fd);
  if (f == nullptr || !f->writable) return fail(EBADF);
  std::string& data = f->node->data;
  if (f->append) f->pos = static_cast<off_t>(data.size());
  const std::size_t at = static_cast<std::size_t>(f->pos);
  const std::size_t limit = g_fs->owner->file_limit();
  if (len == 0) return 0;
  if (at >= limit) return fail(EFBIG);
  const std::size_t n = std::min(len, limit - at);
  if (data.size() < at) data.resize(at);  // a hole before the write reads as zeros
  data.replace(at, std::min(n, data.size() - at), static_cast<const char*>(buf), n);
  if (g_fs->power.on) {
    // The disk takes a write page by page: each piece within one page of
    // the file is a change of its own.
    const char* bytes = static_cast<const char*>(buf);
    for (std::size_t from = at; from < at + n;) {
      const std::size_t to = std::min(at + n, (from / PowerLog::kPage + 1) * PowerLog::kPage);
      g_fs->power.add(
          {PowerLog::kWrite, f->node->ino, from, std::string(bytes + (from - at), to - from), 0, {}, 0, {}});
      from = to;
    }
  }
  f->pos += static_cast<off_t>(n);
  return static_cast<ssize_t>(n);
}

off_t fs_lseek(int fd, off_t offset, int whence) {
  entered();
  if (fd >= 0 && fd < kFirstFd) return fail(ESPIPE);
  OpenFile* f = g_fs->file(fd);
  if (f == nullptr) return fail(EBADF);
  off_t base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = f->pos;
      break;
    case SEEK_END:
      base = static_cast<off_t>(f->node->data.size());
      break;
    default:
      return fail(EINVAL);
  }
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > LLONG_MAX - offset)) return fail(EINVAL);
  f->pos = base + offset;
  return f->pos;
}

int fs_ftruncate(int fd, off_t len) {
  entered();
  OpenFile* f = g_fs->file(fd);
  if (f == nullptr) return fail(EBADF);
  if (!f->writable || f->node->dir || len < 0) return fail(EINVAL);
  if (static_cast<std::size_t>(len) > g_fs->owner->file_limit()) return fail(EFBIG);
  f->node->data.resize(static_cast<std::size_t>(len));
  g_fs->power.add({PowerLog::kTruncate, f->node->ino, static_cast<std::size_t>(len), {}, 0, {}, 0, {}});
  return 0;
}

int fs_fstat(int fd, struct stat* st) {
  entered();
  if (fd >= 0 && fd < kFirstFd) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0620;
    return 0;
  }
  const OpenFile* f = g_fs->file(fd);
  if (f == nullptr) return fail(EBADF);
  fill_stat(*f->node, st);
  return 0;
}

int fs_stat(const char* path, struct stat* st) {
  entered();
  const Lookup at = g_fs->lookup(path);
  if (at.error != 0) return fail(at.error);
  if (!at.node) return fail(ENOENT);
  fill_stat(*at.node, st);
  return 0;
}

bool inside(const std::shared_ptr<Node>& node, const std::shared_ptr<Node>& dir) {
  for (std::shared_ptr<Node> d = node; d;) {
    if (d == dir) return true;
    std::shared_ptr<Node> up = d->parent.lock();
    if (up == d) break;
    d = std::move(up);
  }
  return false;
}

int fs_rename(const char* from_path, const char* to_path) {
  entered();
  const Lookup from = g_fs->lookup(from_path);
  if (from.error != 0) return fail(from.error);
  if (!from.node) return fail(ENOENT);
  const Lookup to = g_fs->lookup(to_path);
  if (to.error != 0) return fail(to.error);
  if (from.name.empty() || to.name.empty()) return fail(from.node == g_fs->root ? EBUSY : EINVAL);
  if (!to.parent) return fail(ENOENT);
  if (!writable_dir(*from.parent) || !writable_dir(*to.parent)) return fail(EACCES);
  if (to.node == from.node) return 0;
  if (from.node->dir) {
    if (to.node && !to.node->dir) return fail(ENOTDIR);
    if (to.node && !to.node->entries.empty()) return fail(ENOTEMPTY);
    if (inside(to.parent, from.node)) return fail(EINVAL);
  } else {
    if (to.node && to.node->dir) return fail(EISDIR);
    if (to.trailing_slash || from.trailing_slash) return fail(ENOTDIR);
  }
  std::shared_ptr<Node> moved = from.node;
  if (to.node) {
    --to.node->links;
    if (to.node->dir) --to.parent->links;
  }
  from.parent->entries.erase(from.name);
  to.parent->entries[to.name] = moved;
  g_fs->power.add({PowerLog::kRename, moved->ino, 0, {}, from.parent->ino, from.name, to.parent->ino, to.name});
  if (moved->dir) {
    --from.parent->links;
    ++to.parent->links;
    moved->parent = to.parent;
  }
  return 0;
}

int fs_unlink(const char* path) {
  entered();
  const Lookup at = g_fs->lookup(path);
  if (at.error != 0) return fail(at.error);
  if (!at.node) return fail(ENOENT);
  if (at.node->dir) return fail(EISDIR);
  if (!writable_dir(*at.parent)) return fail(EACCES);
  --at.node->links;
  at.parent->entries.erase(at.name);
  g_fs->power.add({PowerLog::kUnname, at.node->ino, 0, {}, at.parent->ino, at.name, 0, {}});
  return 0;
}

int fs_flock(int fd, int operation) {
  entered();
  OpenFile* f = g_fs->file(fd);
  if (f == nullptr) return fail(EBADF);
  const int op = operation & ~LOCK_NB;
  if (op == LOCK_UN) {
    f->lock = 0;
    return 0;
  }
  if (op != LOCK_SH && op != LOCK_EX) return fail(EINVAL);
  if (g_fs->conflicts(f, op) && (operation & LOCK_NB) == 0 && f->node->held_by_other) {
    // A real call would wait for the other process; here it is asked to go.
    if (g_fs->owner->on_blocked) {
      g_fs->owner->on_blocked();
    } else {
      f->node->held_by_other = false;
    }
  }
  if (g_fs->conflicts(f, op)) {
    // As on Linux, a lock that was to be converted is gone.
    if (f->lock != op) f->lock = 0;
    // A wait that cannot end (a lock of this very process) is refused
    // rather than hanging the run.
    return fail((operation & LOCK_NB) != 0 ? EWOULDBLOCK : (f->node->held_by_other ? EINTR : EDEADLK));
  }
  f->lock = op;
  return 0;
}

int fs_execv(const char*, char* const[]) {
  entered();
  return fail(ENOENT);
}

DIR* fs_opendir(const char* path) {
  entered();
  const Lookup at = g_fs->lookup(path);
  int error = at.error;
  if (error == 0 && !at.node) error = ENOENT;
  if (error == 0 && !at.node->dir) error = ENOTDIR;
  if (error == 0 && (at.node->perm & S_IRUSR) == 0) error = EACCES;
  if (error != 0) {
    errno = error;
    return nullptr;
  }
  std::unique_ptr<DirStream> stream = g_fs->new_dir_stream();
  stream->names.reserve(at.node->entries.size() + 2);
  stream->names.emplace_back(".", at.node);
  stream->names.emplace_back("..", at.node->parent.lock());
  // Newest-looking order, not byte order, so that a caller that wants the
  // first name in byte order has to look for it.
  for (auto it = at.node->entries.rbegin(); it != at.node->entries.rend(); ++it) stream->names.push_back(*it);
  g_fs->dirs.push_back(std::move(stream));
  return reinterpret_cast<DIR*>(g_fs->dirs.back().get());
}

DirStream* find_stream(DIR* d) {
  for (const auto& s : g_fs->dirs) {
    if (reinterpret_cast<DIR*>(s.get()) == d) return s.get();
  }
  return nullptr;
}

struct dirent* fs_readdir(DIR* d) {
  entered();
  DirStream* s = find_stream(d);
  if (s == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  if (s->next >= s->names.size()) return nullptr;
  const auto& [name, node] = s->names[s->next++];
  s->entry = dirent{};
  s->entry.d_ino = node ? node->ino : 0;
  s->entry.d_type = node && node->dir ? DT_DIR : DT_REG;
  std::memcpy(s->entry.d_name, name.c_str(), name.size() + 1);
  return &s->entry;
}

int fs_closedir(DIR* d) {
  entered();
  const auto it = std::find_if(g_fs->dirs.begin(), g_fs->dirs.end(),
                               [d](const auto& s) { return reinterpret_cast<DIR*>(s.get()) == d; });
  if (it == g_fs->dirs.end()) return fail(EBADF);
  g_fs->keep_closed(std::move(*it));
  g_fs->dirs.erase(it);
  return 0;
}

int fs_link(const char* from_path, const char* to_path) {
  entered();
  const Lookup from = g_fs->lookup(from_path);
  if (from.error != 0) return fail(from.error);
  if (!from.node) return fail(ENOENT);
  if (from.node->dir) return fail(EPERM);
  const Lookup to = g_fs->lookup(to_path);
  if (to.error != 0) return fail(to.error);
  if (to.node) return fail(EEXIST);
  if (to.trailing_slash) return fail(ENOENT);
  if (!writable_dir(*to.parent)) return fail(EACCES);
  ++from.node->links;
  to.parent->entries.emplace(to.name, from.node);
  g_fs->power.add({PowerLog::kName, from.node->ino, 0, {}, to.parent->ino, to.name, 0, {}});
  return 0;
}

int fs_fsync(int fd) {
  entered();
  if (fd >= 0 && fd < kFirstFd) return fail(EINVAL);
  const OpenFile* f = g_fs->file(fd);
  if (f == nullptr) return fail(EBADF);
  g_fs->power.flush(f->node->ino, f->node->dir);
  return 0;
}

// One owner here: a change of owner succeeds and changes nothing.
int fs_fchown(int fd, uid_t, gid_t) { return g_fs->file(fd) == nullptr ? fail(EBADF) : 0; }

int fs_fchmod(int fd, mode_t mode) {
  OpenFile* f = g_fs->file(fd);
  if (f == nullptr) return fail(EBADF);
  f->node->perm = mode & 07777;
  return 0;
}

// The *at calls: a name in a directory held open stands for the path it
// was opened by joined with the name (nothing here moves a directory while
// it is open).
std::string at_path(int dir, const char* name) {
  if (dir == AT_FDCWD || name[0] == '/') return name;
  const OpenFile* f = g_fs->file(dir);
  return f == nullptr ? std::string() : f->path + "/" + name;
}

int fs_openat(int dir, const char* name, int flags, mode_t mode) {
  const std::string path = at_path(dir, name);
  return path.empty() ? fail(EBADF) : fs_open(path.c_str(), flags, mode);
}

int fs_fstatat(int dir, const char* name, struct stat* st, int) {
  const std::string path = at_path(dir, name);
  return path.empty() ? fail(EBADF) : fs_stat(path.c_str(), st);
}

int fs_unlinkat(int dir, const char* name, int) {
  const std::string path = at_path(dir, name);
  return path.empty() ? fail(EBADF) : fs_unlink(path.c_str());
}

int fs_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  const std::string a = at_path(from_dir, from);
  const std::string b = at_path(to_dir, to);
  return a.empty() || b.empty() ? fail(EBADF) : fs_rename(a.c_str(), b.c_str());
}

int fs_linkat(int from_dir, const char* from, int to_dir, const char* to, int) {
  const std::string a = at_path(from_dir, from);
  const std::string b = at_path(to_dir, to);
  return a.empty() || b.empty() ? fail(EBADF) : fs_link(a.c_str(), b.c_str());
}

DIR* fs_fdopendir(int fd) {
  const OpenFile* f = g_fs->file(fd);
  if (f == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  const std::string path = f->path;
  DIR* d = fs_opendir(path.c_str());
  if (d != nullptr) fs_close(fd);  // the stream owns the descriptor, and closedir ends both
  return d;
}

const platform::Syscalls kMemFs = {
    fs_open,   fs_close,  fs_read,   fs_write,   fs_lseek,    fs_ftruncate, fs_fstat,    fs_stat,      fs_stat,
    fs_rename, fs_unlink, fs_flock,  fs_execv,   fs_opendir,  fs_readdir,   fs_closedir, fs_link,      fs_fsync,
    fs_fchown, fs_fchmod, fs_openat, fs_fstatat, fs_unlinkat, fs_renameat,  fs_linkat,   fs_fdopendir,
};

[[noreturn]] void setup_failed(const char* what, std::string_view path) {
  std::fprintf(stderr, "memfs: %s %.*s failed\n", what, static_cast<int>(path.size()), path.data());
  std::abort();
}

}  // namespace

MemFs::MemFs() : impl_(std::make_unique<Impl>()), previous_(platform::syscalls()) {
  if (g_fs != nullptr) setup_failed("a second MemFs", "");
  impl_->owner = this;
  impl_->clear();
  g_fs = impl_.get();
  platform::syscalls() = kMemFs;
}

MemFs::~MemFs() {
  platform::syscalls() = previous_;
  g_fs = nullptr;
}

void MemFs::reset() {
  impl_->clear();
  standard_input.clear();
  standard_output.clear();
  standard_error.clear();
}

void MemFs::make_dir(std::string_view path, mode_t mode) {
  std::shared_ptr<Node> dir = impl_->root;
  std::size_t pos = 0;
  while (pos < path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string part(path.substr(pos, end - pos));
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    auto& slot = dir->entries[part];
    if (!slot) {
      slot = impl_->new_node(true, mode);
      slot->parent = dir;
      ++dir->links;
    } else if (!slot->dir) {
      setup_failed("make_dir", path);
    }
    dir = slot;
  }
}

void MemFs::write_file(std::string_view path, std::string_view bytes, mode_t mode) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) make_dir(path.substr(0, slash));
  const Lookup at = impl_->lookup(path);
  if (at.error != 0 || at.name.empty() || (at.node && at.node->dir)) setup_failed("write_file", path);
  std::shared_ptr<Node> node = at.node;
  if (!node) {
    node = impl_->new_node(false, mode);
    node->links = 1;
    at.parent->entries.emplace(at.name, node);
  }
  node->perm = mode & 07777;
  node->data.assign(bytes);
}

void MemFs::set_mode(std::string_view path, mode_t mode) {
  const Lookup at = impl_->lookup(path);
  if (at.error != 0 || !at.node) setup_failed("set_mode", path);
  at.node->perm = mode & 07777;
}

bool MemFs::exists(std::string_view path) const {
  const Lookup at = impl_->lookup(path);
  return at.error == 0 && at.node;
}

bool MemFs::is_dir(std::string_view path) const {
  const Lookup at = impl_->lookup(path);
  return at.error == 0 && at.node && at.node->dir;
}

const std::string& MemFs::read_file(std::string_view path) const {
  const Lookup at = impl_->lookup(path);
  if (at.error != 0 || !at.node || at.node->dir) setup_failed("read_file", path);
  return at.node->data;
}

std::vector<std::string> MemFs::list(std::string_view dir) const {
  const Lookup at = impl_->lookup(dir);
  if (at.error != 0 || !at.node || !at.node->dir) setup_failed("list", dir);
  std::vector<std::string> names;
  for (const auto& entry : at.node->entries) names.push_back(entry.first);
  return names;
}

void MemFs::hold_by_other(std::string_view path) {
  const Lookup at = impl_->lookup(path);
  if (at.error != 0 || !at.node) setup_failed("hold_by_other", path);
  at.node->held_by_other = true;
}

void MemFs::release_by_other(std::string_view path) {
  const Lookup at = impl_->lookup(path);
  if (at.error != 0 || !at.node) setup_failed("release_by_other", path);
  at.node->held_by_other = false;
}

namespace {

// Everything below `dir` as it stands, into the log's start.
void snapshot(PowerLog& log, const Node& dir) {
  std::map<std::string, ino_t>& names = log.names[dir.ino];
  for (const auto& [name, node] : dir.entries) {
    names[name] = node->ino;
    if (node->dir) {
      snapshot(log, *node);
    } else {
      log.data[node->ino] = node->data;
    }
  }
}

// The disk that the kept changes give: the start, then each change kept,
// in order. The files' bytes at the start are shared; a file gets bytes of
// its own when a kept change touches it.
struct Disk {
  const std::map<ino_t, std::string>& start;
  std::map<ino_t, std::string> changed;
  std::map<ino_t, std::map<std::string, ino_t>> names;

  std::string_view bytes(ino_t ino) const {
    if (const auto c = changed.find(ino); c != changed.end()) return c->second;
    if (const auto s = start.find(ino); s != start.end()) return s->second;
    return {};
  }
  std::string& own(ino_t ino, std::size_t keep = SIZE_MAX) {
    const auto c = changed.find(ino);
    if (c != changed.end()) return c->second;
    const std::string_view now = bytes(ino);
    return changed[ino] = std::string(now.substr(0, std::min(keep, now.size())));
  }

  void apply(const PowerLog::Change& c) {
    switch (c.kind) {
      case PowerLog::kWrite: {
        std::string& d = own(c.ino);
        if (d.size() < c.at) d.resize(c.at);
        d.replace(c.at, std::min(c.bytes.size(), d.size() - c.at), c.bytes);
        break;
      }
      case PowerLog::kTruncate:
        own(c.ino, c.at).resize(c.at);
        break;
      case PowerLog::kName:
        names[c.dir][c.name] = c.ino;
        break;
      case PowerLog::kUnname:
        names[c.dir].erase(c.name);
        break;
      case PowerLog::kRename:
        names[c.dir].erase(c.name);
        names[c.to_dir][c.to_name] = c.ino;
        break;
    }
  }

  // Every file reachable from `dir`, by path.
  void files(ino_t dir, const std::string& path, MemFs::DiskImage& out) const {
    const auto it = names.find(dir);
    if (it == names.end()) return;
    for (const auto& [name, ino] : it->second) {
      const std::string at = path + "/" + name;
      if (names.count(ino) != 0) {
        files(ino, at, out);
      } else {
        out[at] = bytes(ino);
      }
    }
  }
};

std::size_t times_saturated(std::size_t a, std::size_t b) { return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b; }

}  // namespace

void MemFs::start_power_model() {
  PowerLog& log = impl_->power;
  log.clear();
  log.on = true;
  log.root = impl_->root->ino;
  snapshot(log, *impl_->root);
}

std::size_t MemFs::power_log_size() const { return impl_->power.changes.size() + impl_->power.flushes; }

std::size_t MemFs::for_each_power_cut(const CutBound& bound, const std::function<void(const DiskImage&)>& visit) const {
  const PowerLog& log = impl_->power;
  // The choices: for each directory, how many of its volatile changes
  // reach the disk (0 to all); for each volatile write or truncate, whether
  // it does.
  struct Dir {
    const std::vector<std::size_t>* changes;
    std::size_t first_volatile;
  };
  std::vector<Dir> dirs;
  std::vector<std::size_t> optional;  // volatile file changes, by index
  std::vector<bool> kept_by_file(log.changes.size(), false);
  for (const auto& [ino, list] : log.by_dir) {
    const auto f = log.flushed.find(ino);
    dirs.push_back({&list, f == log.flushed.end() ? 0 : f->second});
  }
  for (const auto& [ino, list] : log.by_file) {
    const auto f = log.flushed.find(ino);
    const std::size_t first = f == log.flushed.end() ? 0 : f->second;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (k < first) {
        kept_by_file[list[k]] = true;
      } else {
        optional.push_back(list[k]);
      }
    }
  }
  std::size_t total = 1;
  for (const Dir& d : dirs) total = times_saturated(total, d.changes->size() - d.first_volatile + 1);
  for (std::size_t k = 0; k < optional.size(); ++k) total = times_saturated(total, 2);

  std::vector<std::size_t> dir_cut(dirs.size());  // volatile name changes kept, per directory
  std::vector<bool> keep(optional.size());
  auto emit = [&] {
    std::vector<bool> kept = kept_by_file;
    for (std::size_t k = 0; k < optional.size(); ++k) kept[optional[k]] = keep[k];
    // A change of names is kept when it lies within the kept part of each
    // directory it changes (a rename between two directories changes both).
    std::vector<int> in_dirs(log.changes.size(), 0);
    std::vector<int> kept_in(log.changes.size(), 0);
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      const std::vector<std::size_t>& list = *dirs[d].changes;
      for (std::size_t k = 0; k < list.size(); ++k) {
        ++in_dirs[list[k]];
        if (k < dirs[d].first_volatile + dir_cut[d]) ++kept_in[list[k]];
      }
    }
    Disk disk{log.data, {}, log.names};
    for (std::size_t i = 0; i < log.changes.size(); ++i) {
      const bool name_change = in_dirs[i] > 0;
      if (name_change ? kept_in[i] == in_dirs[i] : kept[i]) disk.apply(log.changes[i]);
    }
    DiskImage image;
    disk.files(log.root, "", image);
    visit(image);
  };

  if (total <= bound.all_up_to) {
    // Every choice, counted as a number in mixed radix.
    for (;;) {
      emit();
      std::size_t d = 0;
      for (; d < dirs.size(); ++d) {
        if (++dir_cut[d] <= dirs[d].changes->size() - dirs[d].first_volatile) break;
        dir_cut[d] = 0;
      }
      if (d < dirs.size()) continue;
      std::size_t k = 0;
      for (; k < keep.size(); ++k) {
        keep[k] = !keep[k];
        if (keep[k]) break;
      }
      if (k == keep.size()) break;
    }
    return total;
  }
  emit();  // nothing volatile kept
  for (std::size_t d = 0; d < dirs.size(); ++d) dir_cut[d] = dirs[d].changes->size() - dirs[d].first_volatile;
  keep.assign(keep.size(), true);
  emit();  // all of it
  std::mt19937_64 random(bound.seed);
  for (std::size_t n = 0; n < bound.sampled; ++n) {
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      dir_cut[d] = random() % (dirs[d].changes->size() - dirs[d].first_volatile + 1);
    }
    for (std::size_t k = 0; k < keep.size(); ++k) keep[k] = (random() & 1) != 0;
    emit();
  }
  return total;
}

std::size_t MemFs::open_count() const {
  std::size_t n = impl_->dirs.size();
  for (const auto& f : impl_->files) n += f ? 1 : 0;
  return n;
}

}  // namespace testing_support
