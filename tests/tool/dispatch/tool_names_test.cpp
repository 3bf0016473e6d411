// tool_names_test.cpp - the application names that tavrelh takes, by the
// stages' rule: a dot in a directory is no extension; a dot in the last
// component, or no last component, is refused with status 2.
#include "support/tool_fixture.h"

namespace {

using tool_tests::ToolTest;

class ToolNames : public ToolTest {};

TEST_F(ToolNames, ADotInADirectoryIsNoExtension) {
  dir_.make_dir("run/v1.2");
  build("v1.2/SHOP", tool_tests::kExample);
  for (const char* app : {"v1.2/SHOP", "./v1.2/SHOP"}) {
    const testing_support::RunResult r = tavrelh({"list", app});
    EXPECT_EQ(r.status, 0) << app << r.err;
    EXPECT_NE(r.out.find("Type the customer"), std::string::npos) << app << r.out;
  }
}

TEST_F(ToolNames, ADotInTheLastComponentOrNoneIsRefused) {
  struct Case {
    const char* app;
    const char* why;
  };
  for (const Case& c : {Case{"SHOP.", "holds a dot: give the name without an extension"},
                        Case{"v1.2/..", "holds a dot: give the name without an extension"},
                        Case{"sub/", "ends without a name: give the application's name"}}) {
    const testing_support::RunResult r = tavrelh({"list", c.app});
    EXPECT_EQ(r.status, 2) << c.app;
    EXPECT_EQ(r.out, "") << c.app;
    EXPECT_NE(r.err.find(std::string("application name '") + c.app + "' " + c.why), std::string::npos)
        << c.app << ": " << r.err;
  }
}

}  // namespace
