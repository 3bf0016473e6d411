// tmux.cpp - the private tmux server of a terminal test: started with its
// own configuration (no status line, panes kept after their program ends),
// driven through the tmux command line, never through a shell.
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process_state.h"

namespace testing_support {

namespace {

const std::string kSession = "t";
const std::string kConfig =
    "set -g status off\n"
    "set -g remain-on-exit on\n"
    "set -g history-limit 100\n";
const std::string kDeadNotice = "Pane is dead";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(trimmed(line));
  return lines;
}

}  // namespace

std::string find_tmux() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string at(std::string s, std::size_t col, std::string_view more) {
  s.resize(col, ' ');
  return s + std::string(more);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

Tmux::Tmux(const TempDir& dir) : dir_(dir), tmux_(find_tmux()) {
  if (available()) dir_.write("tmux.conf", kConfig);
}

Tmux::~Tmux() {
  if (started_) kill_server();
}

void Tmux::kill_server() {
  const std::string pid = display("#{pid}");
  command({"kill-server"});
  started_ = false;
  const pid_t server = static_cast<pid_t>(std::atol(pid.c_str()));
  if (server <= 0) return;  // no server was running
  // Gone, or a zombie that init has not reaped yet.
  const auto ended = [server] {
    if (::kill(server, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && line.compare(paren, 3, ") Z") == 0;
  };
  wait_until(ended);
}

std::string Tmux::command(std::vector<std::string> args, const RunOptions& options) {
  args.insert(args.begin(), {"-S", dir_.at("tmux.sock"), "-f", dir_.at("tmux.conf")});
  RunOptions bounded = options;
  bounded.timeout_seconds = 10;
  return run(tmux_, "tmux", args, bounded).out;
}

void Tmux::start(const std::vector<std::string>& program, const PaneOptions& options) {
  std::vector<std::string> args = {"new-session",         "-d", "-x",    std::to_string(kColumns), "-y",
                                   std::to_string(kRows), "-s", kSession};
  if (!options.cwd.empty()) args.insert(args.end(), {"-c", options.cwd});
  if (!options.direct) args.push_back(std::string(TOOLS_DIR) + "/until_drawn");
  args.insert(args.end(), program.begin(), program.end());
  // The server starts here, so it and the pane get this environment.
  std::optional<std::map<std::string, std::string>> env = options.env;
  if (env) env->erase("TMUX");
  command(args, {.cwd = options.cwd, .env = env, .input = "", .timeout_seconds = 10});
  started_ = true;
  direct_ = options.direct;
}

pid_t Tmux::program_pid() {
  const std::string pane = display("#{pane_pid}");
  if (pane.empty()) return -1;
  if (direct_) return static_cast<pid_t>(std::stol(pane));
  std::ifstream children("/proc/" + pane + "/task/" + pane + "/children");
  long child = -1;
  return children >> child ? static_cast<pid_t>(child) : -1;
}

int Tmux::key_bytes(const std::string& name) {
  if (name.size() == 1) return 1;
  if (name == "Enter" || name == "Escape" || name == "Space") return 1;
  if (name.size() == 3 && name[1] == '-' && name[0] == 'C') return 1;
  if (name.size() == 3 && name[1] == '-' && name[0] == 'M') return 2;
  if (name == "Up" || name == "Down" || name == "Left" || name == "Right") return 3;
  if (name.size() >= 2 && name[0] == 'F' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 4) return 3;
    if (n >= 5 && n <= 12) return 5;
  }
  return -1;
}

bool Tmux::keys_read(std::initializer_list<std::string> names) {
  const pid_t program = program_pid();
  std::int64_t count = 0;
  for (const auto& name : names) {
    const int bytes = key_bytes(name);
    if (bytes < 0) {
      ADD_FAILURE() << "no byte count known for the key " << name;
      return false;
    }
    count += bytes;
  }
  const std::int64_t before = process_state::bytes_read(program);
  keys(names);
  return wait_until([&] { return process_state::took_input(program, before, count); });
}

void Tmux::keys(std::initializer_list<std::string> names) {
  for (const auto& name : names) command({"send-keys", "-t", kSession, name});
}

void Tmux::keys_together(std::initializer_list<std::string> names) {
  std::vector<std::string> args = {"send-keys", "-t", kSession};
  args.insert(args.end(), names.begin(), names.end());
  command(args);
}

void Tmux::type(const std::string& text) { command({"send-keys", "-t", kSession, "-l", text}); }

std::vector<std::string> Tmux::rows() {
  const bool dead = ended();
  std::vector<std::string> lines = lines_of(command({"capture-pane", "-p", "-t", kSession}));
  lines.resize(kRows);
  if (dead && lines.back().rfind(kDeadNotice, 0) == 0 && display("#{history_size}") != "0") {
    // One history row and rows 0 to 23 are the screen before the notice.
    lines = lines_of(command({"capture-pane", "-p", "-t", kSession, "-S", "-1", "-E", std::to_string(kRows - 2)}));
    lines.resize(kRows);
  }
  return lines;
}

std::string Tmux::display(const std::string& format) {
  std::string out = command({"display-message", "-p", "-t", kSession, format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Tmux::row_is(int row, const std::string& text) {
  return wait_until([&] { return rows()[static_cast<std::size_t>(row)] == trimmed(text); });
}

bool Tmux::ended() {
  // tmux marks the pane dead when the terminal closes, and learns the exit
  // status (and writes its notice) only when it has reaped the process. The
  // status can come first, while the program's last output still waits in
  // the terminal unread: the program has ended for a test once both hold.
  const std::string state = display("#{pane_dead}:#{pane_dead_status}#{pane_dead_signal}");
  if (state.size() > 2 && state.rfind("1:", 0) == 0) return true;
  if (state == "1:") {
    // The server now and then misses the SIGCHLD of a program that ends
    // just as its terminal closes; another one has it reap the program.
    const std::string server = display("#{pid}");
    if (!server.empty()) ::kill(static_cast<pid_t>(std::stol(server)), SIGCHLD);
  }
  return false;
}

int Tmux::exit_status() {
  if (!wait_until([&] { return ended(); })) return -1;
  const std::string status = display("#{pane_dead_status}");
  return status.empty() ? -1 : std::stoi(status);
}

}  // namespace testing_support
