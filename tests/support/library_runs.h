// library_runs.h - what the help library tests share: a help source of many
// records, the built programs started as a user's shell starts them (signals
// at their defaults, standard descriptors chosen by the test, stage two
// found along PATH), and a look at what a library directory holds.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace library_runs {

// A help source of n records, with `text_lines` lines of text each (the
// first line names the record, so that every text differs).
inline std::string help_source(int n, int text_lines = 1) {
  std::string s = "* generated\r\n";
  for (int i = 0; i < n; ++i) {
    s += std::to_string(i % 100) + "," + std::to_string(i / 100 % 10000) + ",1 key\r\n5,10,8,39\r\n";
    for (int t = 0; t < text_lines; ++t) s += "text " + std::to_string(i) + " line " + std::to_string(t) + "\r\n";
    s += "\x01\r\n";
  }
  return s;
}

// The environment of the test with PATH leading to the built stage two and
// TVL_L as given ("" leaves it out).
inline std::map<std::string, std::string> stage_env(const std::string& tvl_l = "") {
  std::map<std::string, std::string> env = testing_support::current_env();
  const std::string stage_two = TAVRELH2_PATH;
  env["PATH"] = stage_two.substr(0, stage_two.rfind('/'));
  env.erase("TVL_L");
  if (!tvl_l.empty()) env["TVL_L"] = tvl_l;
  return env;
}

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string cwd;
  std::map<std::string, std::string> env = stage_env();
  int in = -1, out = -1, err = -1;  // -1: /dev/null
  rlim_t file_size_limit = RLIM_INFINITY;
};

// Starts the program in a session of its own, without a terminal, every
// signal at its default action (a test runner may ignore SIGPIPE; a shell
// would not pass that on). The caller waits with wait_status().
inline pid_t launch(const Launch& l) {
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : l.env) env_strings.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setsid();
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(l.in >= 0 ? l.in : null, 0);
  ::dup2(l.out >= 0 ? l.out : null, 1);
  ::dup2(l.err >= 0 ? l.err : null, 2);
  if (l.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{l.file_size_limit, l.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (::chdir(l.cwd.c_str()) != 0) ::_exit(126);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// The exit status, 128 + the signal for a process that a signal ended; -1
// for one still running after timeout_ms, which is then killed.
inline int wait_status(pid_t pid, int timeout_ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file in the temp dir for a program's output, open for writing.
inline int output_file(const testing_support::TempDir& dir, const std::string& name) {
  return ::open(dir.at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace library_runs
