// tool_fixture.h - what the tests of tavrelh share: a run directory (the
// current directory of every program), a bin directory on PATH with the
// real tavrelh2, help libraries built there by the real stages, and runs of
// tavrelh.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tool_tests {

using testing_support::RunResult;
using testing_support::TempDir;

// The worked example: two records, windows 5,10-8,39 and 12,20-14,59.
inline const std::string kExample =
    "* Help texts for the customer screen\r\n1,2,3\tCustomer number\r\n5,10,4,30\r\nType the customer\r\n"
    "number here.\r\n\x01\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n";

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("run");
    dir_.make_dir("bin");
    std::filesystem::copy_file(TAVRELH2_PATH, dir_.at("bin/tavrelh2"));
    env_ = {{"PATH", dir_.at("bin")}};
  }

  RunResult run(const char* program, const char* arg0, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra_env = {}) const {
    testing_support::RunOptions options;
    options.cwd = dir_.at("run");
    options.env = env_;
    for (const auto& [name, value] : extra_env) (*options.env)[name] = value;
    return testing_support::run(program, arg0, args, options);
  }

  // Builds the library `app` in run/ from a help source, through both stages.
  void build(const std::string& app, const std::string& source) const {
    if (!dir_.exists("run/" + app)) dir_.make_dir("run/" + app);
    dir_.write("run/" + app + ".hlp", source);
    const RunResult r = run(TAVRELH1_PATH, "tavrelh1", {app});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  RunResult tavrelh(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra_env = {}) const {
    return run(TAVRELH_PATH, "tavrelh", args, extra_env);
  }

  std::string read(const std::string& relative) const { return dir_.read("run/" + relative); }
  void write(const std::string& relative, const std::string& bytes) const { dir_.write("run/" + relative, bytes); }

  TempDir dir_;
  std::map<std::string, std::string> env_;
};

// The lines of `text`, split at LF.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace tool_tests
