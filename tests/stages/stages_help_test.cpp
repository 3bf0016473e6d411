// stages_help_test.cpp - tavrelh1 and tavrelh2 given --help, -h or --version
// as their only argument: the answer on standard output, status 0, and no
// file touched, TVL_L not read and no stage two started. Any other argument
// list keeps its meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_directory.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::RunResult;

struct Program {
  const char* name;
  const char* path;
};
const Program kPrograms[] = {{"tavrelh1", TAVRELH1_PATH}, {"tavrelh2", TAVRELH2_PATH}};

class StagesHelp : public testing_support::RunDirectoryTest {
 protected:
  void SetUp() override {
    RunDirectoryTest::SetUp();
    // Everything a run would touch is there, and TVL_L names a library that
    // a real run would lock and write into.
    dir_.make_dir("run/SHOP");
    dir_.make_dir("lib");
    dir_.write("run/SHOP.hlp", "1,1,1\r\n1,1,3,10\r\nText\r\n\x01\r\n");
    env_["TVL_L"] = dir_.at("lib");
  }

  RunResult run(const Program& program, const std::vector<std::string>& args) const {
    return testing_support::run(program.path, program.name, args, in_run_directory());
  }

  void expect_untouched(const std::string& what) const {
    EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hlp"})) << what;
    EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{}) << what;
    EXPECT_EQ(dir_.list("lib"), std::vector<std::string>{}) << what;
  }
};

TEST_F(StagesHelp, HelpAndVersionAnswerAndTouchNothing) {
  for (const Program& program : kPrograms) {
    for (const std::string arg : {"--help", "-h"}) {
      const RunResult r = run(program, {arg});
      const std::string what = std::string(program.name) + " " + arg;
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_EQ(r.out.rfind("Usage: " + std::string(program.name) + " APPLICATION\r\n", 0), 0u) << what << hex(r.out);
      for (const char* mention : {"TVL_L", "helptext.dbf", ".hl2", "Exit status: 0", "man "}) {
        EXPECT_NE(r.out.find(mention), std::string::npos) << what << " names no " << mention;
      }
      EXPECT_EQ(r.err, "") << what;
      expect_untouched(what);
    }
    const RunResult r = run(program, {"--version"});
    EXPECT_EQ(r.status, 0) << program.name;
    EXPECT_EQ(r.out, std::string(program.name) + " 1.0.0\r\n") << program.name;
    EXPECT_EQ(r.err, "");
    expect_untouched(std::string(program.name) + " --version");
  }
}

// With a second argument, or another spelling, the old meanings stand:
// tavrelh1's usage text, stage two's first argument as the application.
TEST_F(StagesHelp, OtherArgumentListsKeepTheirMeaning) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help", "SHOP"}, {"SHOP", "--help"}, {"--version", "-h"}, {"--Help"}, {"-help"}, {"--help="}}) {
    const std::string what = args[0] + " " + (args.size() > 1 ? args[1] : "");
    const RunResult one = run(kPrograms[0], args);
    EXPECT_EQ(one.status, 1) << what;
    EXPECT_EQ(one.out.find("Usage: tavrelh1 APPLICATION"), std::string::npos) << what;
    const RunResult two = run(kPrograms[1], args);
    EXPECT_EQ(two.status, 1) << what;
    EXPECT_EQ(two.out.find("Usage: tavrelh2"), std::string::npos) << what;
  }
  const RunResult usage = run(kPrograms[0], {"--help", "SHOP"});
  EXPECT_NE(usage.out.find("\r\nUsage: tavrelh1 <filename>\r\n"), std::string::npos) << usage.out;
  // For stage two the first argument is the application name.
  const RunResult stage_two = run(kPrograms[1], {"--help", "SHOP"});
  EXPECT_NE(stage_two.out.find("open error --help.hl2 (2)"), std::string::npos) << stage_two.out;
}

}  // namespace
