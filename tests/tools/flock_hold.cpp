// flock_hold.cpp - another program holding a file for exclusive use:
//   flock_hold <file>
// Opens the file, takes flock(LOCK_EX) on it, writes "held\n" to standard
// output, and lets go when its standard input ends (or it is killed).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flock_hold <file>\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    std::fprintf(stderr, "flock_hold: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const char held[] = "held\n";
  if (::write(1, held, sizeof held - 1) != static_cast<ssize_t>(sizeof held - 1)) return 1;
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return 0;
}
