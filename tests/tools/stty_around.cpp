// stty_around.cpp - runs a program on the terminal between two runs of
// `stty -g`, for the terminal tests of tavrelh browse:
//   stty_around OUT PROGRAM [ARGS...]
// OUT.pid gets the program's process id once it has started; OUT gets
// three lines once it has ended: the terminal's settings before, after,
// and the program's exit status (128 + the signal that ended it). With
// STTY_AROUND_STDIN set, the program's standard input is that file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What `stty -g` prints about the terminal on standard input.
std::string stty_settings() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const pid_t pid = spawn({"stty", "-g"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  wait_for(pid);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string out = argv[1];
  const std::string before = stty_settings();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (const char* input = std::getenv("STTY_AROUND_STDIN")) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
  }
  const pid_t pid = spawn(std::vector<std::string>(argv + 2, argv + argc), &actions);
  posix_spawn_file_actions_destroy(&actions);
  std::ofstream(out + ".pid.tmp") << pid << "\n";
  std::rename((out + ".pid.tmp").c_str(), (out + ".pid").c_str());
  const int status = wait_for(pid);
  const std::string after = stty_settings();
  std::ofstream(out + ".tmp") << before << "\n" << after << "\n" << status << "\n";
  std::rename((out + ".tmp").c_str(), out.c_str());
  return 0;
}
