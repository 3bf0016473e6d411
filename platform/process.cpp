// process.cpp - program search and execv through the system call table.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/program_search.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

// Finds a program in the current directory or along PATH and replaces the running process with it,
// by way of the system call table. replace_process execs the path that find_program returns; a
// separate start-up step fills closed standard descriptors.
bool is_regular_file(const std::string& host_path) {
  struct stat st;
  return syscalls().stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& path_value) {
  const std::string here = "./" + std::string(name);
  if (is_regular_file(here)) return here;
  if (!path_value) return std::nullopt;
  for (std::string& candidate : path_candidates(*path_value, ':', '/', name)) {
    candidate = to_host(candidate);
    if (is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

void ensure_standard_descriptors() {
  // Upward order matters: with 0 and 2 closed, the first open() yields 0 and the next yields 2.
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
  // These pointers borrow from args, which must stay unchanged until execv; the cast only fits its
  // parameter type.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  syscalls().execv(program->c_str(), argv.data());
  // Reached only when execv failed, as success does not return.
  return errno;
}

}  // namespace platform
