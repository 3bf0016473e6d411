// stage1_outputs_test.cpp - the outputs written under temporary names: never
// through a link, removed on every stop, renamed into place only when
// complete; and stage one run in-process with failing writes, which must
// stop it with the write error and keep the previous outputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/replace_file.h"
#include "platform/syscalls.h"
#include "stage1/driver.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::TempDir;

TEST(ReplacementFile, CommitReplacesTheTargetAndDroppingKeepsIt) {
  TempDir dir;
  dir.write("out.txt", "old");
  {
    auto r = platform::ReplacementFile::create(dir.path() + "\\out.txt");
    ASSERT_TRUE(r.file);
    r.file->writer().write_line_text("new\r\n");
    EXPECT_EQ(dir.read("out.txt"), "old");
    EXPECT_EQ(dir.list().size(), 2u);  // the target and the temporary
  }
  EXPECT_EQ(dir.read("out.txt"), "old");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"out.txt"}));
  auto r = platform::ReplacementFile::create(dir.path() + "\\OUT.TXT");
  ASSERT_TRUE(r.file);
  r.file->writer().write_line_text("new\r\n");
  ASSERT_TRUE(r.file->finish());
  ASSERT_TRUE(r.file->commit());
  EXPECT_EQ(dir.read("out.txt"), "new\r\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"out.txt"}));
}

TEST(ReplacementFile, TemporaryNeverFollowsALink) {
  TempDir dir;
  dir.write("victim", "keep");
  // Plant links at the first temporary names that this process would use.
  for (int i = 0; i < 3; ++i) {
    const std::string name = dir.at(".out.txt." + std::to_string(::getpid()) + "-" + std::to_string(i) + ".tmp");
    ASSERT_EQ(::symlink(dir.at("victim").c_str(), name.c_str()), 0);
  }
  auto r = platform::ReplacementFile::create(dir.path() + "\\out.txt");
  ASSERT_TRUE(r.file);
  r.file->writer().write_line_text("new");
  ASSERT_TRUE(r.file->finish());
  ASSERT_TRUE(r.file->commit());
  EXPECT_EQ(dir.read("victim"), "keep");
  EXPECT_EQ(dir.read("out.txt"), "new");
}

TEST(ReplacementFile, RefusedWhereTheTargetCouldNotBeOpened) {
  TempDir dir;
  dir.make_dir("sub");
  dir.write("ro", "x");
  ::chmod(dir.at("ro").c_str(), 0444);
  EXPECT_EQ(platform::ReplacementFile::create(dir.path() + "\\ro").dos_error, platform::kAccessDenied);
  EXPECT_EQ(platform::ReplacementFile::create(dir.path() + "\\sub").dos_error, platform::kAccessDenied);
  EXPECT_EQ(platform::ReplacementFile::create(dir.path() + "\\none\\x").dos_error, platform::kPathNotFound);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"ro", "sub"}));
}

// Stage one in this process, in a temp dir, with the console captured and
// the k-th write to a file failing.
class InProcess : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    const char* tvl = std::getenv("TVL_L");
    if (tvl != nullptr) old_tvl_ = tvl;
    ::unsetenv("TVL_L");
    g_console.clear();
    g_file_writes = 0;
    g_fail_at = 0;
    g_execs = 0;
    platform::syscalls().write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
      if (fd == 1 || fd == 2) {
        g_console.append(static_cast<const char*>(buf), len);
        return static_cast<ssize_t>(len);
      }
      if (++g_file_writes == g_fail_at) {
        errno = ENOSPC;
        return -1;
      }
      return platform::real_syscalls().write(fd, buf, len);
    };
    platform::syscalls().execv = [](const char*, char* const[]) {
      ++g_execs;
      errno = ENOENT;
      return -1;
    };
    dir_.make_dir("SHOP");
    dir_.write("SHOP.hlp", "1 k\r\n1,1,1,1\r\ntext\r\n\x01\r\n");
    dir_.write("SHOP/helptext.txt", "OLD STORE");
    dir_.write("SHOP.hl2", "OLD INDEX");
  }
  void TearDown() override {
    platform::syscalls() = platform::real_syscalls();
    // The locks a run handed on (its exec failed here) are no later test's.
    ::unsetenv("TAVREL_LIBRARY_LOCK");
    EXPECT_EQ(::chdir(old_cwd_), 0);
    if (old_tvl_) ::setenv("TVL_L", old_tvl_->c_str(), 1);
  }

  static inline std::string g_console;
  static inline int g_file_writes = 0;
  static inline int g_fail_at = 0;
  static inline int g_execs = 0;
  TempDir dir_;
  char old_cwd_[PATH_MAX];
  std::optional<std::string> old_tvl_;
};

TEST_F(InProcess, WriteFailureOfEitherOutputStopsWithTheWriteError) {
  // The text store is written out first, then the index file.
  const std::pair<int, std::string> cases[] = {{1, "SHOP\\helptext.txt"}, {2, "SHOP.hl2"}};
  for (const auto& [fail_at, path] : cases) {
    g_console.clear();
    g_file_writes = 0;
    g_fail_at = fail_at;
    EXPECT_EQ(stage1::run({"SHOP"}), 1) << path;
    const std::string tail = "\r\nwrite error on file '" + path + "'\r\n\r\n";
    ASSERT_GE(g_console.size(), tail.size());
    EXPECT_EQ(g_console.substr(g_console.size() - tail.size()), tail) << hex(g_console);
    EXPECT_EQ(g_execs, 0);
    EXPECT_EQ(dir_.read("SHOP/helptext.txt"), "OLD STORE");
    EXPECT_EQ(dir_.read("SHOP.hl2"), "OLD INDEX");
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp"}));
    EXPECT_EQ(dir_.list("SHOP"), (std::vector<std::string>{"helptext.txt"}));
  }
}

TEST_F(InProcess, WithoutFailuresTheOutputsAreReplacedAndStageTwoStarted) {
  dir_.write("tavrelh2", "");           // found in the current directory; the exec is faked
  EXPECT_EQ(stage1::run({"SHOP"}), 1);  // the exec "fails" here
  EXPECT_EQ(g_execs, 1);
  EXPECT_EQ(dir_.read("SHOP/helptext.txt"), "text");
  EXPECT_EQ(dir_.read("SHOP.hl2"), "1,1,1,1,1,0,4,4\r\n");
  EXPECT_NE(g_console.find("\r\n*** Fatal ERROR : Can't execute tavrelh2.exe!\r\n"), std::string::npos);
}

TEST_F(InProcess, FailedRenameIsAWriteErrorAndLeavesNoTemporary) {
  platform::syscalls().rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  platform::syscalls().renameat = [](int, const char*, int, const char*) {  // in the locked directories
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(stage1::run({"SHOP"}), 1);
  // The index file goes in place first.
  EXPECT_NE(g_console.find("\r\nwrite error on file 'SHOP.hl2'\r\n\r\n"), std::string::npos);
  EXPECT_EQ(g_execs, 0);
  EXPECT_EQ(dir_.read("SHOP/helptext.txt"), "OLD STORE");
  EXPECT_EQ(dir_.read("SHOP.hl2"), "OLD INDEX");
  EXPECT_EQ(dir_.list(), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp"}));
  EXPECT_EQ(dir_.list("SHOP"), (std::vector<std::string>{"helptext.txt"}));
}

}  // namespace
