// environment_probe.cpp - preloaded (LD_PRELOAD) into the programs that a
// test runs: appends to the file that TAVREL_PROBE_OUT names one line when
// a program starts and one when it exits, "tavrelh2 start set" or
// "tavrelh2 end unset", telling whether TAVREL_LIBRARY_LOCK is then in its
// environment: what any program it started would inherit, and what it
// reads back itself. A program replaced by execv has no "end" line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string program_name() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "?";
  const std::string whole(path, static_cast<std::size_t>(n));
  return whole.substr(whole.rfind('/') + 1);
}

void note(const char* when) {
  const char* out = std::getenv("TAVREL_PROBE_OUT");
  if (out == nullptr) return;
  const std::string line =
      program_name() + " " + when + (std::getenv("TAVREL_LIBRARY_LOCK") != nullptr ? " set\n" : " unset\n");
  const int fd = ::open(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, line.data(), line.size()) < 0) {
    // Nothing to be done: the test finds the line missing.
  }
  ::close(fd);
}

__attribute__((constructor)) void at_start() { note("start"); }
__attribute__((destructor)) void at_end() { note("end"); }

}  // namespace
