// descriptors_test.cpp - both programs started with standard input, output
// and error closed: the files they open must never take those places, or
// their messages would be written into a text store or a table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Runs the program in `cwd` with descriptors 0, 1 and 2 closed; its status.
int run_without_std_descriptors(const char* program, const char* arg0, const char* arg1, const std::string& cwd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::close(0);
    ::close(1);
    ::close(2);
    ::execl(program, arg0, arg1, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

TEST(ClosedStandardDescriptors, StageOneWritesItsMessagesNowhereElse) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", "1,1,1\r\n1,2,3,4\r\nx\r\n\x01\r\n");
  // No stage two to be found: the fatal message goes to the closed stderr.
  const int status = run_without_std_descriptors(TAVRELH1_PATH, "tavrelh1", "SHOP", dir.path());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir.read("SHOP/helptext.txt"), "x");
  EXPECT_EQ(dir.read("SHOP.hl2"), "1,1,1,1,2,3,5,0,1,1\r\n");
}

TEST(ClosedStandardDescriptors, StageTwoWritesItsMessagesNowhereElse) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hl2", "1,2,3,5,10,8,39,0,31,17\r\n");
  const int status = run_without_std_descriptors(TAVRELH2_PATH, "tavrelh2", "SHOP", dir.path());
  EXPECT_EQ(status, 0);
  const std::string table = dir.read("SHOP/helptext.dbf");
  ASSERT_EQ(table.size(), 355u + 33u);
  EXPECT_EQ(table.substr(354, 34), " 1 2   3  5 108 390      31   17 \x1A");
}

}  // namespace
