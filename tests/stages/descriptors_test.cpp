// descriptors_test.cpp - both programs started with standard input, output
// and error closed: the files they open must never take those places, or
// their messages would be written into a text store or a table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_directory.h"

namespace {

// Runs the program in the run directory with descriptors 0, 1 and 2 closed
// and the fixture's environment alone (PATH is its bin directory); its
// status.
class ClosedStandardDescriptors : public testing_support::RunDirectoryTest {
 protected:
  int run_without_std_descriptors(const char* program, const char* arg0, const char* arg1) const {
    std::vector<std::string> env;
    for (const auto& [name, value] : env_) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string cwd = dir_.at("run");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::close(0);
      ::close(1);
      ::close(2);
      ::execle(program, arg0, arg1, static_cast<char*>(nullptr), envp.data());
      ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
};

TEST_F(ClosedStandardDescriptors, StageOneWritesItsMessagesNowhereElse) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", "1,1,1\r\n1,2,3,4\r\nx\r\n\x01\r\n");
  // No stage two to be found: the fatal message goes to the closed stderr.
  std::filesystem::remove(dir_.at("bin/tavrelh2"));
  const int status = run_without_std_descriptors(TAVRELH1_PATH, "tavrelh1", "SHOP");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), "x");
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), "1,1,1,1,2,3,5,0,1,1\r\n");
}

TEST_F(ClosedStandardDescriptors, StageTwoWritesItsMessagesNowhereElse) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", "1,2,3,5,10,8,39,0,31,17\r\n");
  const int status = run_without_std_descriptors(TAVRELH2_PATH, "tavrelh2", "SHOP");
  EXPECT_EQ(status, 0);
  const std::string table = dir_.read("run/SHOP/helptext.dbf");
  ASSERT_EQ(table.size(), 355u + 33u);
  EXPECT_EQ(table.substr(354, 34), " 1 2   3  5 108 390      31   17 \x1A");
}

}  // namespace
