// library_files_test.cpp - what a run of both stages does to the files it
// puts in place, end to end with the built programs: a file with other
// names (a hard-linked snapshot) is replaced, never written through; a
// replaced output keeps the permissions and the owner of the one before;
// the structure table goes by the name it was made under, and leftovers of
// earlier runs by any spelling of theirs; a run out of memory fails as any
// failure does; the empty application name writes nothing anywhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/library_runs.h"
#include "support/test_support.h"

namespace {

using library_runs::help_source;
using library_runs::stage_env;
using testing_support::TempDir;

testing_support::RunResult run_stages(const TempDir& dir) {
  return testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"},
                              {.cwd = dir.path(), .env = stage_env(), .input = "", .timeout_seconds = 60});
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A snapshot made with hard links (cp -al, as rsnapshot makes them) of a
// built library, and a hard link standing at the structure table's name:
// a rebuild from an edited source leaves every other name's bytes as they
// were.
TEST(LinkedFiles, AHardLinkedSnapshotKeepsItsBytes) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  ASSERT_EQ(run_stages(dir).status, 0);
  dir.make_dir("snap");
  dir.write("snap/temporar.DBF", "a file of the snapshot");
  std::filesystem::create_hard_link(dir.at("snap/temporar.DBF"), dir.at("SHOP/temporar.DBF"));
  for (const std::string name : {"helptext.txt", "helptext.dbf"}) {
    std::filesystem::create_hard_link(dir.at("SHOP/" + name), dir.at("snap/" + name));
  }
  const std::string store = dir.read("snap/helptext.txt");
  const std::string table = dir.read("snap/helptext.dbf");

  dir.write("SHOP.hlp", help_source(5));
  ASSERT_EQ(run_stages(dir).status, 0);
  EXPECT_EQ(dir.read("snap/helptext.txt"), store);
  EXPECT_EQ(dir.read("snap/helptext.dbf"), table);
  EXPECT_EQ(dir.read("snap/temporar.DBF"), "a file of the snapshot");
  EXPECT_NE(dir.read("SHOP/helptext.dbf"), table);
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

// Outputs of mode 600 (and 640 for a table replaced because a snapshot
// shares it) come back with the same mode whatever the umask, and, where
// the run may set it (as root), with the same owner and group.
TEST(ReplacedFiles, KeepTheirModeAndOwner) {
  const bool root = ::geteuid() == 0;
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  ASSERT_EQ(run_stages(dir).status, 0);
  std::filesystem::create_hard_link(dir.at("SHOP/helptext.dbf"), dir.at("snapshot.dbf"));
  ASSERT_EQ(::chmod(dir.at("SHOP/helptext.txt").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.at("SHOP/helptext.dbf").c_str(), 0640), 0);
  if (root) {
    ASSERT_EQ(::chown(dir.at("SHOP/helptext.txt").c_str(), 1234, 1235), 0);
    ASSERT_EQ(::chown(dir.at("SHOP/helptext.dbf").c_str(), 1236, 1237), 0);
  }

  dir.write("SHOP.hlp", help_source(4));
  const mode_t umask_before = ::umask(0);
  const testing_support::RunResult result = run_stages(dir);
  ::umask(umask_before);
  ASSERT_EQ(result.status, 0) << result.err;
  const struct stat store = stat_of(dir.at("SHOP/helptext.txt"));
  const struct stat table = stat_of(dir.at("SHOP/helptext.dbf"));
  EXPECT_EQ(store.st_mode & 07777, 0600u);
  EXPECT_EQ(table.st_mode & 07777, 0640u);
  EXPECT_EQ(table.st_nlink, 1u) << "the table was written through the snapshot's link";
  if (root) {
    EXPECT_EQ(store.st_uid, 1234u);
    EXPECT_EQ(store.st_gid, 1235u);
    EXPECT_EQ(table.st_uid, 1236u);
    EXPECT_EQ(table.st_gid, 1237u);
  }
}

// A user's temporar.dbf beside the temporar.DBF that an earlier run left:
// the run makes its structure table at the exact name temporar.DBF and
// erases that one, never the user's file.
TEST(StructureTable, IsErasedByTheNameItWasMadeUnder) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  dir.write("SHOP/temporar.dbf", "the user's file");
  dir.write("SHOP/temporar.DBF", "left by a killed run");
  const testing_support::RunResult result = run_stages(dir);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt", "temporar.dbf"}));
  EXPECT_EQ(dir.read("SHOP/temporar.dbf"), "the user's file");
}

// Temporaries that ended runs left under another spelling of the target
// (a run spelled shop, a text store then spelled helptext.txt beside
// today's HELPTEXT.TXT) are leftovers like the others.
TEST(Leftovers, OfACaseVariantSpellingAreRemoved) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  dir.write("SHOP/HELPTEXT.TXT", "previous text store");
  const std::string ended = "99999999";
  dir.write("SHOP/.helptext.txt." + ended + "-0.tmp", "left by a killed run");
  dir.write(".shop.HL2." + ended + "-0.tmp", "left by a killed run");
  const testing_support::RunResult result = run_stages(dir);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"HELPTEXT.TXT", "helptext.dbf"}));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
}

// Stage one (and stage two after it) under address-space limits from 4 MB
// to 16 MB: whatever the limit, the run ends with status 0 or 1 (127 when
// the program cannot even be loaded), never by abort, and leaves no
// temporary; a run that ran out of memory says so once.
TEST(OutOfMemory, IsAFailureLikeAnyOther) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit here";
#else
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(200, 3));
  const std::string err = dir.at("err");
  int out_of_memory = 0;
  for (rlim_t kb = 4096; kb <= 16384; kb += 256) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    std::filesystem::remove(dir.at("SHOP.hl2"));
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : stage_env()) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const rlimit limit{kb * 1024, kb * 1024};
      if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(dir.path().c_str()) != 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(126);
      }
      char* argv[] = {const_cast<char*>("tavrelh1"), const_cast<char*>("SHOP"), nullptr};
      ::execve(TAVRELH1_PATH, argv, envp.data());
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == 1 || code == 127) << code;
    const std::string said = testing_support::read_file(err);
    if (said.find("\r\nout of memory\r\n") != std::string::npos) ++out_of_memory;
    for (const std::string& name : dir.list("SHOP")) EXPECT_NE(name.front(), '.') << "a temporary is left: " << name;
    for (const std::string& name : dir.list()) EXPECT_NE(name.front(), '.') << "a temporary is left: " << name;
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit made stage one run out of memory";
#endif
}

// The empty application name would put the library in the root directory:
// it is refused with the usage message, and, run where the root directory
// is read-only (a mount namespace of its own), nothing is written there.
TEST(EmptyName, IsRefusedAndWritesNothingIntoTheRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 2: no read-only root here; 3: something was written into the root;
    // 4: not the usage message; otherwise 10 + the status of tavrelh1.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
    // A remount keeps the flags of the mount that it may not change.
    struct statvfs root {};
    if (::statvfs("/", &root) != 0) ::_exit(2);
    unsigned long kept = 0;
    for (const auto& [st_flag, ms_flag] : {std::pair{ST_NOSUID, MS_NOSUID},
                                           {ST_NODEV, MS_NODEV},
                                           {ST_NOEXEC, MS_NOEXEC},
                                           {ST_NOATIME, MS_NOATIME},
                                           {ST_NODIRATIME, MS_NODIRATIME},
                                           {ST_RELATIME, MS_RELATIME}}) {
      if ((root.f_flag & st_flag) != 0) kept |= ms_flag;
    }
    if (::mount("/", "/", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept, nullptr) != 0) ::_exit(2);
    int out[2];
    if (::pipe(out) != 0) ::_exit(2);
    const pid_t run = ::fork();
    if (run == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::execl(TAVRELH1_PATH, "tavrelh1", "", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(run, &status, 0);
    struct stat st;
    for (const char* name : {"/helptext.txt", "/helptext.dbf", "/.hl2", "/temporar.DBF"}) {
      if (::lstat(name, &st) == 0) ::_exit(3);
    }
    if (said.find("Usage: tavrelh1 <filename>") == std::string::npos) ::_exit(4);
    ::_exit(WIFEXITED(status) ? 10 + WEXITSTATUS(status) : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no read-only root here";
  EXPECT_EQ(WEXITSTATUS(status), 11);
}

}  // namespace
