// console_ends_test.cpp - a console write that cannot go on does not hold up
// the end of a run: stage two writing to a full pipe that nobody reads,
// SIGTERM at any moment around the write, ends within a fraction of a
// second, end to end with the built program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/library_runs.h"
#include "support/test_support.h"

namespace {

using library_runs::launch;
using library_runs::wait_status;
using testing_support::TempDir;

// Fills the pipe behind `fd` to the last byte, then makes writes to it
// block again (for the program that inherits it).
void fill(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "x", 1) > 0) {
  }
  ::fcntl(fd, F_SETFL, flags);
}

// No index file: stage two's first write is its failure line, on standard
// output, a full pipe. SIGTERM comes 0 to 3 ms after the start, before,
// while or just as the write blocks.
TEST(ConsoleEnds, ASignalEndsAWriteToAFullPipe) {
  TempDir dir;
  dir.make_dir("SHOP");
  std::mt19937 random(300);
  int slowest_ms = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    fill(pipe_fds[1]);
    library_runs::Launch l;
    l.argv = {TAVRELH2_PATH, "SHOP"};
    l.cwd = dir.path();
    l.out = pipe_fds[1];
    const pid_t run = launch(l);
    ::close(pipe_fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run, SIGTERM), 0);
    const int status = wait_status(run, 2000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    ::close(pipe_fds[0]);
    EXPECT_NE(status, -1) << "still blocked in its write 2 s after SIGTERM";
    EXPECT_TRUE(status == 1 || status == 128 + SIGTERM) << status;
    slowest_ms = std::max(slowest_ms, static_cast<int>(took.count()));
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_LT(slowest_ms, 500);
  std::printf("[ends] 300 runs, the slowest ended %d ms after SIGTERM\n", slowest_ms);
}

}  // namespace
