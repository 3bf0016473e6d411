// tool_cli_test.cpp - tavrelh as a command: --help on every command,
// --version, usage errors with status 2, LF line ends, and a library that it
// only reads, also while another program holds the help table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/library_runs.h"
#include "support/spawn_support.h"
#include "support/test_support.h"
#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

using Cli = ToolTest;

TEST_F(Cli, HelpOnEveryCommand) {
  for (const char* command : {"list", "show", "check", "decompile", "export"}) {
    SCOPED_TRACE(command);
    const RunResult r = tavrelh({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string("Usage: tavrelh ") + command), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--codepage"), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  const RunResult all = tavrelh({"--help"});
  EXPECT_EQ(all.status, 0);
  for (const char* command : {"list", "show", "check", "decompile", "export"}) {
    EXPECT_NE(all.out.find(command), std::string::npos) << all.out;
  }
}

TEST_F(Cli, Version) {
  const RunResult r = tavrelh({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tavrelh 1.0.0\n");
}

TEST_F(Cli, UsageErrorsAreStatus2OnStandardError) {
  const std::vector<std::vector<std::string>> calls = {{},
                                                       {"frobnicate"},
                                                       {"list"},
                                                       {"show", "1,2,3"},
                                                       {"list", "--no-such-option", "SHOP"},
                                                       {"export", "SHOP"},
                                                       {"list", "SHOP.hlp"},
                                                       {"decompile", "../SHOP"}};
  for (const auto& args : calls) {
    const RunResult r = tavrelh(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tavrelh: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
  }
}

// Every command reads the library while another program holds the help
// table for exclusive use, and no command changes a byte or a time stamp of
// it, or leaves a file behind.
TEST_F(Cli, ReadsAHeldLibraryAndChangesNothing) {
  build("SHOP", kExample);
  const std::string table = dir_.at("run/SHOP/helptext.dbf");
  struct stat before {};
  ASSERT_EQ(::stat(table.c_str(), &before), 0);
  const std::string table_bytes = read("SHOP/helptext.dbf");
  const std::string store_bytes = read("SHOP/helptext.txt");

  spawn_support::Child holder;
  spawn_support::start(holder, {std::string(TOOLS_DIR) + "/flock_holder", table}, dir_.path(), dir_.at("holder.out"),
                       false);
  ASSERT_TRUE(
      spawn_support::wait_until([&] { return dir_.exists("holder.out") && dir_.read("holder.out") == "held\n"; }));

  EXPECT_EQ(tavrelh({"list", "SHOP"}).status, 0);
  EXPECT_EQ(tavrelh({"list", "--json", "SHOP"}).status, 0);
  EXPECT_EQ(tavrelh({"show", "1,2,3", "SHOP"}).status, 0);
  EXPECT_EQ(tavrelh({"check", "SHOP"}).status, 0);
  EXPECT_EQ(tavrelh({"decompile", "SHOP"}).status, 0);
  EXPECT_EQ(tavrelh({"export", "--html", "SHOP"}).status, 0);

  struct stat after {};
  ASSERT_EQ(::stat(table.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read("SHOP/helptext.dbf"), table_bytes);
  EXPECT_EQ(read("SHOP/helptext.txt"), store_bytes);
  EXPECT_EQ(dir_.list("run/SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
}

// -o puts the result in place whole; a directory that does not exist is a
// usage failure and leaves nothing.
TEST_F(Cli, OutputFile) {
  build("SHOP", kExample);
  EXPECT_EQ(tavrelh({"decompile", "SHOP", "-o", "back.hlp"}).status, 0);
  EXPECT_EQ(read("back.hlp"), tavrelh({"decompile", "SHOP"}).out);
  const RunResult r = tavrelh({"decompile", "SHOP", "-o", "missing/back.hlp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: missing/back.hlp: no such directory\n");
}

// -o at a FIFO or (through a link) a device writes to it straight: the
// FIFO, the link and the device stay what they were. -o - is standard
// output.
TEST_F(Cli, OutputAtAFifoOrADeviceIsWrittenStraight) {
  build("SHOP", kExample);
  const std::string expected = tavrelh({"decompile", "SHOP"}).out;
  ASSERT_EQ(::mkfifo(dir_.at("run/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", dir_.at("run/null").c_str()), 0);
  // A reader is there before the writer comes, so the open does not wait.
  const int reader = ::open(dir_.at("run/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(tavrelh({"decompile", "SHOP", "-o", "pipe"}).status, 0);
  std::string got(65536, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(got, expected);
  const RunResult to_null = tavrelh({"decompile", "SHOP", "-o", "null"});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  const RunResult dash = tavrelh({"decompile", "SHOP", "-o", "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, expected);
  struct stat st;
  ASSERT_EQ(::lstat(dir_.at("run/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(dir_.at("run/null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hlp", "null", "pipe"}));
}

// Temporaries beside an -o file (no lock covers it) named with the id of a
// process that runs: one written before that process started is a leftover
// whose id was used again, and goes; one written since may be that
// process's own, and stays.
TEST_F(Cli, OutputLeftoverOfAReusedProcessIdIsRemoved) {
  build("SHOP", kExample);
  const std::string alive = std::to_string(::getppid());  // started before this test, still running
  const std::string reused = ".back.hlp." + alive + "-0.tmp";
  const std::string recent = ".back.hlp." + alive + "-1.tmp";
  write(reused, "left by a run long ago");
  write(recent, "being written");
  const struct timeval long_ago[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001
  ASSERT_EQ(::utimes(dir_.at("run/" + reused).c_str(), long_ago), 0);
  ASSERT_EQ(tavrelh({"decompile", "SHOP", "-o", "back.hlp"}).status, 0);
  EXPECT_FALSE(dir_.exists("run/" + reused));
  EXPECT_TRUE(dir_.exists("run/" + recent));
}

// -o through a symbolic link (two, one relative) replaces the file at the
// end of the links once the result is complete: the links stay links, and
// the file keeps its mode.
TEST_F(Cli, OutputThroughALinkReplacesItsTargetAndKeepsTheMode) {
  build("SHOP", kExample);
  dir_.make_dir("run/keep");
  write("keep/back.hlp", "previous");
  ASSERT_EQ(::chmod(dir_.at("run/keep/back.hlp").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("keep/back.hlp", dir_.at("run/first").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.at("run/first").c_str(), dir_.at("run/second").c_str()), 0);
  const RunResult r = tavrelh({"decompile", "SHOP", "-o", "second"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("keep/back.hlp"), tavrelh({"decompile", "SHOP"}).out);
  for (const std::string link : {"first", "second"}) {
    struct stat st;
    ASSERT_EQ(::lstat(dir_.at("run/" + link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  struct stat st;
  ASSERT_EQ(::stat(dir_.at("run/keep/back.hlp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir_.list("run/keep"), std::vector<std::string>{"back.hlp"});
}

// -o /dev/stdout with standard output a file, as root, inside a private
// mount namespace whose /dev is a tmpfs of its own: /dev/stdout stays the
// link it was, and the result lands in the file.
TEST_F(Cli, OutputAtDevStdoutLeavesTheLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  build("SHOP", kExample);
  const std::string expected = tavrelh({"decompile", "SHOP"}).out;
  const std::string out = dir_.at("out.hlp");
  const std::string run_dir = dir_.at("run");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 2: no namespace here; 3: /dev/stdout is no longer a link; 4: the run failed.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0 || ::symlink("/proc/self/fd/1", "/dev/stdout") != 0) {
      ::_exit(2);
    }
    const pid_t tool = ::fork();
    if (tool == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0 || ::chdir(run_dir.c_str()) != 0) ::_exit(5);
      ::execl(TAVRELH_PATH, "tavrelh", "decompile", "SHOP", "-o", "/dev/stdout", static_cast<char*>(nullptr));
      ::_exit(6);
    }
    int status = 0;
    ::waitpid(tool, &status, 0);
    struct stat st;
    if (::lstat("/dev/stdout", &st) != 0 || !S_ISLNK(st.st_mode)) ::_exit(3);
    ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing_support::read_file(out), expected);
}

// A FIFO where a library file belongs is not opened, so nothing waits for a
// writer: the help table or the text store is "not a regular file" (status
// 2), an index file is there all the same (a finding).
TEST_F(Cli, AFifoInTheLibraryIsNeverWaitedFor) {
  build("SHOP", kExample);
  for (const std::string name : {"SHOP/helptext.dbf", "SHOP/helptext.txt"}) {
    const std::string kept = read(name);
    std::filesystem::remove(dir_.at("run/" + name));
    ASSERT_EQ(::mkfifo(dir_.at("run/" + name).c_str(), 0644), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "SHOP"},
                                                 {"show", "1,2,3", "SHOP"},
                                                 {"check", "SHOP"},
                                                 {"decompile", "SHOP"},
                                                 {"export", "--html", "SHOP"}}) {
      const RunResult r = tavrelh(args);
      EXPECT_EQ(r.status, 2) << name << " " << testing::PrintToString(args);
      EXPECT_EQ(r.err, "tavrelh: " + name + ": not a regular file\n") << testing::PrintToString(args);
    }
    std::filesystem::remove(dir_.at("run/" + name));
    write(name, kept);
  }
  ASSERT_EQ(::mkfifo(dir_.at("run/SHOP.hl2").c_str(), 0644), 0);
  const RunResult r = tavrelh({"check", "SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("SHOP.hl2:0:1: error: an index file lies beside the library"), std::string::npos) << r.out;
}

// Standard output a full disk (/dev/full): every command that writes there
// says so, with the cause, on standard error and exits with status 2,
// never 0 or 1.
TEST_F(Cli, AFailedWriteToStandardOutputIsStatus2) {
  build("SHOP", kExample);
  const std::string with_finding = "HELP\r\n1,1,3,3\r\n\x01\r\n";
  build("BAD", with_finding);
  const std::vector<std::vector<std::string>> commands = {{"--help"},
                                                          {"--version"},
                                                          {"list", "--help"},
                                                          {"list", "SHOP"},
                                                          {"list", "--json", "SHOP"},
                                                          {"show", "--plain", "1,2,3", "SHOP"},
                                                          {"check", "BAD"},
                                                          {"check", "BAD.hlp"},
                                                          {"decompile", "SHOP"},
                                                          {"export", "--html", "SHOP"}};
  for (const auto& args : commands) {
    library_runs::Launch l{{TAVRELH_PATH}, dir_.at("run"), env_};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(l.out, 0);
    l.err = library_runs::output_file(dir_, "err");
    const pid_t pid = library_runs::launch(l);
    ::close(l.out);
    ::close(l.err);
    EXPECT_EQ(library_runs::wait_status(pid), 2) << testing::PrintToString(args);
    EXPECT_EQ(dir_.read("err"), "tavrelh: standard output: write error: no space left on the disk\n")
        << testing::PrintToString(args);
  }
}

}  // namespace
