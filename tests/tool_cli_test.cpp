// tool_cli_test.cpp - tavrelh as a command: --help on every command,
// --version, usage errors with status 2, LF line ends, and a library that it
// only reads, also while another program holds the help table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/library_runs.h"
#include "support/spawn_support.h"
#include "support/test_support.h"
#include "tool_fixture.h"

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
  const std::vector<std::vector<std::string>> calls = {
      {}, {"frobnicate"}, {"list"}, {"show", "1,2,3"}, {"list", "--no-such-option", "SHOP"}, {"export", "SHOP"},
      {"list", "SHOP.hlp"}, {"decompile", "../SHOP"}};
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
  ASSERT_TRUE(spawn_support::wait_until([&] { return dir_.exists("holder.out") && dir_.read("holder.out") == "held\n"; }));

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

// -o at something other than a file (a FIFO; a link to a device) is refused:
// putting the result in place would replace it with a file.
TEST_F(Cli, OutputAtAFifoOrADeviceIsRefusedAndLeftAsItIs) {
  build("SHOP", kExample);
  ASSERT_EQ(::mkfifo(dir_.at("run/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", dir_.at("run/null").c_str()), 0);
  for (const std::string name : {"pipe", "null"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"decompile", "SHOP", "-o", name},
                                                 std::vector<std::string>{"export", "--html", "SHOP", "-o", name}}) {
      const RunResult r = tavrelh(args);
      EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
      EXPECT_EQ(r.err, "tavrelh: " + name + ": not a regular file\n") << testing::PrintToString(args);
    }
  }
  struct stat st;
  ASSERT_EQ(::lstat(dir_.at("run/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(dir_.at("run/null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hlp", "null", "pipe"}));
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
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "SHOP"}, {"show", "1,2,3", "SHOP"}, {"check", "SHOP"},
          {"decompile", "SHOP"}, {"export", "--html", "SHOP"}}) {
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
// says so on standard error and exits with status 2, never 0 or 1.
TEST_F(Cli, AFailedWriteToStandardOutputIsStatus2) {
  build("SHOP", kExample);
  const std::string with_finding = "HELP\r\n1,1,3,3\r\n\x01\r\n";
  build("BAD", with_finding);
  const std::vector<std::vector<std::string>> commands = {
      {"--help"}, {"--version"}, {"list", "--help"}, {"list", "SHOP"}, {"list", "--json", "SHOP"},
      {"show", "--plain", "1,2,3", "SHOP"}, {"check", "BAD"}, {"check", "BAD.hlp"}, {"decompile", "SHOP"},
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
    EXPECT_EQ(dir_.read("err"), "tavrelh: standard output: write error\n") << testing::PrintToString(args);
  }
}

}  // namespace
