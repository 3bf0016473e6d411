// memfs_test.cpp - the in-memory file system answers as a real one does: one
// script of calls runs against a temporary directory and against the memory
// tree, and every result and errno must agree. What a real run as root would
// not show (read-only files and directories, another process's lock) is
// checked through the platform layer, as the stages meet it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/syscalls.h"
#include "support/memfs.h"
#include "support/test_support.h"

namespace {

using testing_support::MemFs;

// Runs the same calls below `root` through the live table and records each
// result as "call = value" or "call = -1 ERRNO".
class Script {
 public:
  explicit Script(std::string root) : root_(std::move(root)) {}

  std::string at(const std::string& p) const { return root_ + "/" + p; }

  int open(const std::string& p, int flags) {
    const int fd = platform::syscalls().open(at(p).c_str(), flags, 0644);
    // Descriptor numbers depend on what the process has open already.
    note("open " + p, fd >= 0 ? 0 : fd);
    return fd;
  }
  void close(int fd) { note("close", platform::syscalls().close(fd)); }
  void write(int fd, const std::string& s) {
    note("write", static_cast<long>(platform::syscalls().write(fd, s.data(), s.size())));
  }
  void read(int fd, std::size_t n) {
    std::string buf(n, '\0');
    const ssize_t got = platform::syscalls().read(fd, buf.data(), n);
    note("read", static_cast<long>(got));
    if (got > 0) results_.push_back("  bytes " + buf.substr(0, static_cast<std::size_t>(got)));
  }
  void seek(int fd, off_t off, int whence) {
    note("lseek", static_cast<long>(platform::syscalls().lseek(fd, off, whence)));
  }
  void truncate(int fd, off_t len) { note("ftruncate", platform::syscalls().ftruncate(fd, len)); }
  void size_of(const std::string& p) {
    struct stat st;
    const int rc = platform::syscalls().stat(at(p).c_str(), &st);
    note("stat " + p, rc);
    if (rc == 0) {
      // Directory link counts differ between file systems; a file's do not.
      results_.push_back(S_ISDIR(st.st_mode)
                             ? "  dir"
                             : "  file size " + std::to_string(st.st_size) + " links " + std::to_string(st.st_nlink));
    }
  }
  void fsize(int fd) {
    struct stat st;
    const int rc = platform::syscalls().fstat(fd, &st);
    note("fstat", rc);
    if (rc == 0) results_.push_back("  size " + std::to_string(st.st_size));
  }
  void rename(const std::string& a, const std::string& b) {
    note("rename " + a + " " + b, platform::syscalls().rename(at(a).c_str(), at(b).c_str()));
  }
  void unlink(const std::string& p) { note("unlink " + p, platform::syscalls().unlink(at(p).c_str())); }
  void link(const std::string& a, const std::string& b) {
    note("link " + a + " " + b, platform::syscalls().link(at(a).c_str(), at(b).c_str()));
  }
  void flock(int fd, int op) { note("flock " + std::to_string(op), platform::syscalls().flock(fd, op)); }
  void list(const std::string& p) {
    DIR* d = platform::syscalls().opendir(at(p).c_str());
    note("opendir " + p, d == nullptr ? -1 : 0);
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = platform::syscalls().readdir(d)) names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& n : names) joined += " " + n;
    results_.push_back("  names" + joined);
    note("closedir", platform::syscalls().closedir(d));
  }
  void resolve(const std::string& dos_relative) {
    const std::string host = platform::resolve(root_ + "\\" + dos_relative);
    results_.push_back("resolve " + dos_relative + " = " + host.substr(root_.size()));
  }

  const std::vector<std::string>& results() const { return results_; }

 private:
  void note(const std::string& call, long rc) {
    results_.push_back(call + " = " + (rc < 0 ? std::to_string(rc) + " " + strerrorname(errno) : std::to_string(rc)));
  }
  static std::string strerrorname(int e) {
    switch (e) {
      case ENOENT:
        return "ENOENT";
      case ENOTDIR:
        return "ENOTDIR";
      case EEXIST:
        return "EEXIST";
      case EISDIR:
        return "EISDIR";
      case EBADF:
        return "EBADF";
      case EINVAL:
        return "EINVAL";
      case ENOTEMPTY:
        return "ENOTEMPTY";
      case EWOULDBLOCK:
        return "EWOULDBLOCK";
      case EPERM:
        return "EPERM";
      default:
        return "errno " + std::to_string(e);
    }
  }

  std::string root_;
  std::vector<std::string> results_;
};

// Everything here behaves alike for root and for an ordinary user.
void run_script(Script& s) {
  int a = s.open("a.txt", O_RDWR | O_CREAT | O_EXCL);
  s.write(a, "hello world");
  s.fsize(a);
  s.seek(a, 6, SEEK_SET);
  s.read(a, 100);
  s.read(a, 100);
  s.seek(a, 20, SEEK_SET);  // a hole up to 20 reads as NULs
  s.write(a, "!");
  s.size_of("a.txt");
  s.truncate(a, 5);
  s.seek(a, 0, SEEK_SET);
  s.read(a, 100);
  s.seek(a, -1, SEEK_SET);
  s.seek(a, -2, SEEK_END);
  s.open("a.txt", O_RDWR | O_CREAT | O_EXCL);
  s.open("missing.txt", O_RDONLY);
  s.open("nodir/x", O_RDWR | O_CREAT);
  s.open("a.txt/x", O_RDONLY);
  s.open("a.txt/", O_RDONLY);

  const int r = s.open("a.txt", O_RDONLY);
  s.write(r, "x");
  s.truncate(r, 0);
  s.close(r);
  s.close(r);
  s.read(9999, 1);

  // Directories: made by the caller as "d" and "d/sub"; a file inside.
  const int dfile = s.open("d/Name.DBF", O_WRONLY | O_CREAT | O_TRUNC);
  s.write(dfile, "abc");
  s.close(dfile);
  s.open("d", O_RDWR);
  const int dread = s.open("d", O_RDONLY | O_DIRECTORY);
  s.read(dread, 1);
  s.close(dread);
  s.open("a.txt", O_RDONLY | O_DIRECTORY);
  s.list("d");
  s.list("a.txt");
  s.list("none");
  s.resolve("D\\name.dbf");
  s.resolve("d\\NAME.dbf");
  s.resolve("d\\none.dbf");
  s.resolve("none\\name.dbf");
  s.size_of("d/../a.txt");
  s.size_of("d//sub/.");

  // Names: link, rename over, unlink; an open file outlives its name.
  s.link("a.txt", "b.txt");
  s.size_of("a.txt");
  s.link("a.txt", "b.txt");
  s.link("d", "e");
  s.link("none", "f");
  s.rename("b.txt", "d/Name.DBF");
  s.size_of("d/Name.DBF");
  s.size_of("a.txt");
  s.rename("a.txt", "a.txt");
  s.rename("a.txt", "d");
  s.rename("d", "a.txt");
  s.rename("d", "d/sub/d");
  s.rename("none", "x");
  s.rename("a.txt", "none/x");
  s.unlink("a.txt");
  s.unlink("a.txt");
  s.unlink("d");
  s.fsize(a);
  s.write(a, "still");
  s.close(a);
  s.rename("d/sub", "sub2");
  s.list("sub2");
  s.size_of("d");
  s.rename("sub2", "d");  // d is not empty

  // Locks: two opens of one file.
  const int l1 = s.open("d/Name.DBF", O_RDWR);
  const int l2 = s.open("d/Name.DBF", O_RDWR);
  s.flock(l1, LOCK_EX | LOCK_NB);
  s.flock(l2, LOCK_EX | LOCK_NB);
  s.flock(l2, LOCK_SH | LOCK_NB);
  s.flock(l1, LOCK_UN);
  s.flock(l2, LOCK_SH | LOCK_NB);
  s.flock(l1, LOCK_SH | LOCK_NB);
  s.flock(l1, LOCK_EX | LOCK_NB);
  s.close(l2);
  s.flock(l1, LOCK_EX | LOCK_NB);
  s.flock(l1, 0);
  s.close(l1);
  const int l3 = s.open("d/Name.DBF", O_RDWR);
  s.flock(l3, LOCK_EX | LOCK_NB);  // the closed descriptor's lock went with it
  s.close(l3);
}

TEST(MemFs, AnswersTheSameCallsAsARealFileSystem) {
  testing_support::TempDir dir;
  dir.make_dir("d");
  dir.make_dir("d/sub");
  Script real(dir.path());
  run_script(real);

  MemFs fs;
  fs.make_dir("/t/d/sub");
  Script memory("/t");
  run_script(memory);

  ASSERT_EQ(real.results().size(), memory.results().size());
  for (std::size_t i = 0; i < real.results().size(); ++i) {
    EXPECT_EQ(real.results()[i], memory.results()[i]) << "step " << i;
  }
  EXPECT_EQ(fs.open_count(), 0u);
}

TEST(MemFs, GivesTheDosCodesOfTheStagesOpens) {
  MemFs fs;
  fs.write_file("/lib/helptext.dbf", "x");
  fs.write_file("/lib/locked.dbf", "x");
  fs.write_file("/lib/old.dbf", "x", 0444);
  fs.make_dir("/lib/ro", 0555);
  fs.hold_by_other("/lib/locked.dbf");

  struct Case {
    const char* path;
    platform::OpenMode mode;
    int dos_error;
  };
  const Case cases[] = {
      {"\\LIB\\HELPTEXT.DBF", platform::OpenMode::kReadWriteExclusive, 0},
      {"\\lib\\missing.dbf", platform::OpenMode::kRead, platform::kFileNotFound},
      {"\\nolib\\helptext.dbf", platform::OpenMode::kRead, platform::kPathNotFound},
      {"\\lib\\helptext.dbf\\x", platform::OpenMode::kRead, platform::kPathNotFound},
      {"\\lib\\locked.dbf", platform::OpenMode::kReadWriteExclusive, platform::kSharingViolation},
      {"\\lib\\locked.dbf", platform::OpenMode::kRead, 0},
      {"\\lib\\old.dbf", platform::OpenMode::kReadWriteExclusive, platform::kAccessDenied},
      {"\\lib\\old.dbf", platform::OpenMode::kRead, 0},
      {"\\lib\\ro\\new.dbf", platform::OpenMode::kCreateExclusive, platform::kAccessDenied},
      {"\\lib", platform::OpenMode::kReadWriteExclusive, platform::kAccessDenied},
  };
  for (const Case& c : cases) {
    platform::OpenResult r = platform::open_file(c.path, c.mode);
    EXPECT_EQ(r.dos_error, c.dos_error) << c.path;
  }
  EXPECT_EQ(platform::erase_file("\\LIB\\Helptext.dbf"), 0);
  EXPECT_FALSE(fs.exists("/lib/helptext.dbf"));
  EXPECT_EQ(platform::erase_file("\\lib\\helptext.dbf"), platform::kFileNotFound);
  EXPECT_EQ(fs.open_count(), 0u);
}

TEST(MemFs, ChoosesTheFirstCaseVariantInByteOrder) {
  MemFs fs;
  fs.write_file("/lib/shop.hlp", "lower");
  fs.write_file("/lib/SHOP.hlp", "upper");
  fs.write_file("/lib/Shop.hlp", "mixed");
  EXPECT_EQ(platform::resolve("\\lib\\shop.HLP"), "/lib/SHOP.hlp");
  EXPECT_EQ(platform::resolve("\\lib\\Shop.hlp"), "/lib/Shop.hlp");  // the exact name wins
}

TEST(MemFs, AnotherProcessLockEndsWhenAWaitAsksForIt) {
  MemFs fs;
  fs.make_dir("/lib");
  fs.hold_by_other("/lib");
  const int fd = platform::syscalls().open("/lib", O_RDONLY | O_DIRECTORY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::syscalls().flock(fd, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  int waits = 0;
  fs.on_blocked = [&] {
    ++waits;
    fs.release_by_other("/lib");
  };
  EXPECT_EQ(platform::syscalls().flock(fd, LOCK_EX), 0);
  EXPECT_EQ(waits, 1);
  platform::syscalls().close(fd);
}

TEST(MemFs, ShortReadsAndAFileSizeLimit) {
  MemFs fs;
  fs.read_chunk = 3;
  fs.set_file_limit(10);
  fs.write_file("/f", "abcdefgh");
  const int fd = platform::syscalls().open("/f", O_RDWR, 0);
  char buf[16];
  EXPECT_EQ(platform::syscalls().read(fd, buf, sizeof buf), 3);
  EXPECT_EQ(platform::syscalls().lseek(fd, 8, SEEK_SET), 8);
  EXPECT_EQ(platform::syscalls().write(fd, "0123", 4), 2);  // up to the limit
  EXPECT_EQ(platform::syscalls().write(fd, "0", 1), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(platform::syscalls().ftruncate(fd, 11), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(fs.read_file("/f"), "abcdefgh01");
  platform::syscalls().close(fd);

  fs.standard_input = "keys";
  EXPECT_EQ(platform::syscalls().read(0, buf, sizeof buf), 3);
  EXPECT_EQ(platform::syscalls().write(2, "err", 3), 3);
  EXPECT_EQ(fs.standard_error, "err");
}

// Every disk a power cut may leave, each as "path=bytes ..." in path order.
std::vector<std::string> disks_after_a_cut(const MemFs& fs) {
  std::vector<std::string> disks;
  fs.for_each_power_cut({}, [&disks](const MemFs::DiskImage& disk) {
    std::string text;
    for (const auto& [path, bytes] : disk) text += (text.empty() ? "" : " ") + path + "=" + std::string(bytes);
    disks.push_back(text);
  });
  std::sort(disks.begin(), disks.end());
  disks.erase(std::unique(disks.begin(), disks.end()), disks.end());
  return disks;
}

TEST(MemFs, APowerCutKeepsWhatWasFlushedAndAnyOrderlyPartOfTheRest) {
  MemFs fs;
  fs.make_dir("/a");
  fs.make_dir("/b");
  fs.write_file("/a/f", "old");
  fs.start_power_model();
  auto& sys = platform::syscalls();
  // Two writes to a file: either, both or neither, until an fsync.
  const int fd = sys.open("/a/f", O_WRONLY, 0);
  EXPECT_EQ(sys.write(fd, "N", 1), 1);
  EXPECT_EQ(sys.lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(sys.write(fd, "W", 1), 1);
  EXPECT_EQ(disks_after_a_cut(fs), (std::vector<std::string>{"/a/f=NlW", "/a/f=Nld", "/a/f=olW", "/a/f=old"}));
  EXPECT_EQ(sys.fsync(fd), 0);
  EXPECT_EQ(disks_after_a_cut(fs), (std::vector<std::string>{"/a/f=NlW"}));
  sys.close(fd);

  // Names in one directory in their order: the rename never without the
  // create before it. A second directory on its own.
  const std::size_t before = fs.power_log_size();
  const int t = sys.open("/a/t", O_WRONLY | O_CREAT, 0644);
  EXPECT_EQ(sys.write(t, "x", 1), 1);
  EXPECT_EQ(sys.fsync(t), 0);
  EXPECT_EQ(sys.rename("/a/t", "/a/f"), 0);
  const int u = sys.open("/b/u", O_WRONLY | O_CREAT, 0644);
  EXPECT_GT(fs.power_log_size(), before);
  EXPECT_EQ(disks_after_a_cut(fs), (std::vector<std::string>{
                                       "/a/f=NlW",
                                       "/a/f=NlW /a/t=x",
                                       "/a/f=NlW /a/t=x /b/u=",
                                       "/a/f=NlW /b/u=",
                                       "/a/f=x",
                                       "/a/f=x /b/u=",
                                   }));
  const int a = sys.open("/a", O_RDONLY | O_DIRECTORY, 0);
  EXPECT_EQ(sys.fsync(a), 0);
  EXPECT_EQ(disks_after_a_cut(fs), (std::vector<std::string>{"/a/f=x", "/a/f=x /b/u="}));
  sys.close(a);
  sys.close(u);
  sys.close(t);
}

}  // namespace
