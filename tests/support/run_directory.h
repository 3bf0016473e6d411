// run_directory.h - the fixture of the tests that run the built programs in
// a directory of their own: `run` (the current directory of every program
// started) and `bin`, the only directory on PATH, which holds the real
// tavrelh2, so that stage one finds the stage two under test and nothing
// else. Header-only: it names the built programs (TAVRELH2_PATH), which
// each test program is given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"

namespace testing_support {

class RunDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("run");
    dir_.make_dir("bin");
    std::filesystem::copy_file(TAVRELH2_PATH, dir_.at("bin/tavrelh2"));
    env_ = {{"PATH", dir_.at("bin")}};
  }

  // Options for a program started in `run` with the environment above.
  RunOptions in_run_directory() const {
    RunOptions options;
    options.cwd = dir_.at("run");
    options.env = env_;
    return options;
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
};

}  // namespace testing_support
