// as_own_process.cpp - what a shell does that forges a hand-over for the
// program it execs (exec keeps the process id, so $$ is the program's):
//   as_own_process PID PROGRAM [ARGS...]
// In TAVREL_LIBRARY_LOCK, every field (between '.', ':' and ';', before an
// entry's ':') that reads PID becomes this process's own id; then PROGRAM
// replaces this process, descriptors and all. Exit status 127 when it
// cannot be started.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string with_own_pid(const std::string& value, const std::string& pid) {
  const std::string own = std::to_string(::getpid());
  std::string out;
  std::string field;
  bool in_token = true;  // before the ':' of an entry
  const auto flush = [&] {
    out += in_token && field == pid ? own : field;
    field.clear();
  };
  for (const char c : value) {
    if (c == '.' || c == ':' || c == ';') {
      flush();
      out += c;
      if (c == ':') in_token = false;
      if (c == ';') in_token = true;
    } else {
      field += c;
    }
  }
  flush();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (const char* value = std::getenv("TAVREL_LIBRARY_LOCK")) {
    ::setenv("TAVREL_LIBRARY_LOCK", with_own_pid(value, argv[1]).c_str(), 1);
  }
  ::execv(argv[2], argv + 2);
  return 127;
}
