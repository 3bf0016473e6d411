// process_posix.cpp - execv through the system call table, and the names
// of the program search (face.h).
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/face.h"
#include "platform/syscalls.h"

namespace platform {

namespace face {

const ProgramNaming kProgramNaming = {"./", ':', '/', ""};

bool is_regular_file(const std::string& host_path) {
  struct stat st;
  return syscalls().stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> program_folder() { return std::nullopt; }

}  // namespace face

void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    if (syscalls().fstat(fd, &st) == 0 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int opened = syscalls().open("/dev/null", O_RDWR, 0);
    if (opened >= 0 && opened != fd) syscalls().close(opened);
  }
}

int replace_process(std::string_view name, const std::vector<std::string>& args) {
  const std::optional<std::string> program = find_program(name, env_value("PATH"));
  if (!program) return ENOENT;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  syscalls().execv(program->c_str(), argv.data());
  return errno;
}

}  // namespace platform
