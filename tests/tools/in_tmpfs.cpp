// in_tmpfs.cpp - runs a program with a small tmpfs mounted on a directory, in
// a private mount namespace, so that the program meets a real full disk:
//   in_tmpfs <size-kb> <dir> <seed-dir> <after-dir> <program> [args...]
// The files of <seed-dir> are copied into the fresh tmpfs first; when the
// program has ended, what the tmpfs holds is copied to <after-dir> for the
// test to look at. Exits with the program's status (128 + signal when it was
// killed), or 125 with a message when the mount is not allowed here.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCannotMount = 125;

int refuse(const char* what) {
  std::fprintf(stderr, "in_tmpfs: %s: %s\n", what, std::strerror(errno));
  return kCannotMount;
}

void copy_contents(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive);
  }
}

int run_program(char** argv) {
  const pid_t pid = ::fork();
  if (pid < 0) return refuse("fork");
  if (pid == 0) {
    ::execv(argv[0], argv);
    std::fprintf(stderr, "in_tmpfs: cannot start %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: in_tmpfs <size-kb> <dir> <seed-dir> <after-dir> <program> [args...]\n");
    return 2;
  }
  const std::string options = "size=" + std::string(argv[1]) + "k";
  const char* dir = argv[2];
  if (::unshare(CLONE_NEWNS) != 0) return refuse("unshare(CLONE_NEWNS)");
  // Private from here on: the tmpfs is never seen outside this process tree.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return refuse("make / private");
  if (::mount("tmpfs", dir, "tmpfs", 0, options.c_str()) != 0) return refuse("mount tmpfs");
  // Enter the current directory again by its name, so that a current
  // directory at the mount point is the tmpfs and not the one beneath it.
  const fs::path cwd = fs::current_path();
  if (::chdir(cwd.c_str()) != 0) return refuse("chdir");
  try {
    copy_contents(argv[3], dir);
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "in_tmpfs: seeding the tmpfs: %s\n", e.what());
    return kCannotMount;
  }
  const int status = run_program(argv + 5);
  try {
    copy_contents(dir, argv[4]);
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "in_tmpfs: copying the tmpfs out: %s\n", e.what());
    return kCannotMount;
  }
  return status;
}
