// process_test.cpp - where stage two is started from (current directory, then
// PATH), and the exec call that replaces the process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/syscalls.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Runs the test inside a temp dir, with its own current directory.
class ProgramSearch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(old_cwd_), 0);
    platform::syscalls() = platform::real_syscalls();
  }
  void program(const std::string& relative) const {
    dir_.write(relative, "#!/bin/false\n");
    ::chmod(dir_.at(relative).c_str(), 0755);
  }

  TempDir dir_;
  char old_cwd_[PATH_MAX];
};

TEST_F(ProgramSearch, CurrentDirectoryComesFirst) {
  dir_.make_dir("bin");
  program("bin/tavrelh2");
  program("tavrelh2");
  EXPECT_EQ(platform::find_program("tavrelh2", dir_.at("bin")), "./tavrelh2");
}

TEST_F(ProgramSearch, PathEntriesInOrderSkippingEmptyOnesAndNonFiles) {
  for (const char* d : {"a", "b", "c", "c/tavrelh2"}) dir_.make_dir(d);
  program("b/tavrelh2");
  program("a/other");
  // c holds a directory named tavrelh2: not a regular file, passed over.
  const std::string path = "::" + dir_.at("c") + ":" + dir_.at("a") + ":" + dir_.at("b") + "/:";
  EXPECT_EQ(platform::find_program("tavrelh2", path), dir_.at("b") + "/tavrelh2");
  EXPECT_EQ(platform::find_program("tavrelh2", dir_.at("b")), dir_.at("b") + "/tavrelh2");
  // An entry ending in a backslash gets no second separator.
  EXPECT_EQ(platform::find_program("tavrelh2", dir_.path() + "\\b\\"), dir_.at("b") + "/tavrelh2");
}

TEST_F(ProgramSearch, FoundNowhere) {
  dir_.make_dir("a");
  EXPECT_EQ(platform::find_program("tavrelh2", dir_.at("a")), std::nullopt);
  EXPECT_EQ(platform::find_program("tavrelh2", std::nullopt), std::nullopt);
  EXPECT_EQ(platform::find_program("tavrelh2", ""), std::nullopt);
  // Names match exactly here: a case variant is not the program.
  program("TAVRELH2");
  EXPECT_EQ(platform::find_program("tavrelh2", std::nullopt), std::nullopt);
}

std::string g_exec_path;
std::vector<std::string> g_exec_args;

TEST_F(ProgramSearch, ExecGetsTheArgumentsAndItsFailureIsReturned) {
  program("tavrelh2");
  platform::syscalls().execv = [](const char* path, char* const argv[]) {
    g_exec_path = path;
    g_exec_args.clear();
    for (int i = 0; argv[i] != nullptr; ++i) g_exec_args.emplace_back(argv[i]);
    errno = EACCES;
    return -1;
  };
  EXPECT_EQ(platform::replace_process("tavrelh2", {"tavrelh2", "D:\\APPS\\SHOP x"}), EACCES);
  EXPECT_EQ(g_exec_path, "./tavrelh2");
  EXPECT_EQ(g_exec_args, (std::vector<std::string>{"tavrelh2", "D:\\APPS\\SHOP x"}));
}

TEST_F(ProgramSearch, NotFoundGivesEnoentWithoutExec) {
  platform::syscalls().execv = [](const char*, char* const[]) -> int {
    ADD_FAILURE() << "exec without a program";
    return -1;
  };
  const char* old = std::getenv("PATH");
  const std::string old_path = old != nullptr ? old : "";
  ::setenv("PATH", dir_.path().c_str(), 1);  // an empty directory
  EXPECT_EQ(platform::replace_process("tavrelh2", {"tavrelh2", "SHOP"}), ENOENT);
  if (old != nullptr) {
    ::setenv("PATH", old_path.c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

}  // namespace
