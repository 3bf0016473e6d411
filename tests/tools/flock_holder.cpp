// flock_holder.cpp - another process that holds a file for exclusive use, as
// a program that has the help table open would: flock(LOCK_EX) on the file,
// held until the release file appears (flock_holder FILE RELEASE) or, without
// one, until standard input ends. Writes "held\n" to standard output once
// the lock is taken. Never longer than a minute.
// Exit status: 0 after letting go, 2 when the file cannot be opened or held.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr auto kLongest = std::chrono::seconds(60);

void wait_for_file(const std::string& release) {
  const auto deadline = std::chrono::steady_clock::now() + kLongest;
  while (::access(release.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void wait_for_end_of_input() {
  ::alarm(static_cast<unsigned>(kLongest.count()));  // ends the process if input never ends
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flock_holder FILE [RELEASE_FILE]\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  const char held[] = "held\n";
  if (::write(1, held, sizeof held - 1) != static_cast<ssize_t>(sizeof held - 1)) return 2;
  if (argc > 2) {
    wait_for_file(argv[2]);
  } else {
    wait_for_end_of_input();
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return 0;
}
