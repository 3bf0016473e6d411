// test_support.h - what the tests share: a temporary directory per test, file
// helpers, and running a built program with its own arguments, environment,
// directory and standard input, capturing its output and exit status.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string at(std::string_view relative) const;

  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  void make_dir(std::string_view relative) const;
  // The names in a directory of the temp dir, sorted ("" for the top).
  std::vector<std::string> list(std::string_view relative = "") const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                                        // "" keeps the test's own
  std::optional<std::map<std::string, std::string>> env;  // nullopt: inherit
  std::string input;                                      // bytes on standard input
  int timeout_seconds = 60;                               // killed after this
  // Given each piece of standard output or error as it comes, while the
  // program runs (on another thread on Windows), for a test that acts when
  // the program says something.
  std::function<void(std::string_view)> on_output = nullptr;
};

// Runs `program` with argv[0] = arg0 and the given arguments; no shell.
RunResult run(const std::string& program, const std::string& arg0, const std::vector<std::string>& args,
              const RunOptions& options = {});

// Writes `bytes` into the FIFO at `path` in pieces of `piece` bytes, waiting
// after each until the reader has taken all of it, so that each of the
// reader's reads is short. Gives up when no reader comes within 30 s, and
// stops when the reader has gone.
void feed_fifo(const std::string& path, std::string_view bytes, std::size_t piece);

// The environment of the test process as a map.
std::map<std::string, std::string> current_env();

// "0d 0a 41 ..." for failure messages.
std::string hex(std::string_view bytes);

}  // namespace testing_support
