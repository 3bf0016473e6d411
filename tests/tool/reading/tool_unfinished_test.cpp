// tool_unfinished_test.cpp - a help library with an index file beside it,
// as a stage two that failed or was killed leaves it: every command that
// reads the library says once on standard error that it is unfinished and
// what finishes it, and otherwise does what it does without the index file
// (the same output, the same status); check reports it as its finding
// instead.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_names.h"
#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

const std::string kEdited =
    "1,2,3 Customer number\r\n5,10,4,30\r\nThe customer's number,\r\nsix digits.\r\n\x01\r\n"
    "1,2,4 Customer name\r\n12,20,3,40\r\nName and first name.\r\n\x01\r\n";

const std::string kNotice =
    "tavrelh: SHOP: the help library is unfinished (SHOP.hl2 lies beside it): tavrelh build SHOP finishes it\n";

// How the library came to be unfinished: a library of kExample, then a run
// of the stages on kEdited that did not reach its end.
enum class Scene { kReadOnlyTable, kKilledMidImport, kStageTwoNotFound };

struct Command {
  const char* name;
  std::vector<std::string> args;
  bool shows_findings = false;  // check's findings are part of its output
};

const Command kCommands[] = {
    {"list", {"list", "SHOP"}},           {"list --json", {"list", "--json", "SHOP"}},
    {"show", {"show", "1,2,3", "SHOP"}},  {"export", {"export", "--html", "SHOP"}, true},
    {"decompile", {"decompile", "SHOP"}}, {"diff", {"diff", "SHOP", "OTHER"}},
    {"browse", {"browse", "SHOP"}},
};

constexpr std::string_view kFinding =
    "SHOP.hl2: an index file lies beside the library: the library is unfinished; tavrelh build SHOP finishes it";

struct Case {
  const char* name;
  Scene scene;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Unfinished : public ToolTest, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    build("OTHER", kExample);
    build("SHOP", kExample);
    write("SHOP.hlp", kEdited);
    switch (GetParam().scene) {
      case Scene::kReadOnlyTable: {
        // Stage two meets a read-only help table and ends (no keyboard: the
        // prompt is answered no).
        ASSERT_EQ(::chmod(dir_.at("run/SHOP/helptext.dbf").c_str(), 0444), 0);
        const RunResult r = run(TAVRELH1_PATH, "tavrelh1", {"SHOP"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        break;
      }
      case Scene::kKilledMidImport: {
        // The new help table created and its records partly written, the
        // header still counting none.
        const RunResult r = run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, {{"PATH", dir_.at("none")}});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        std::string table = read("SHOP/helptext.dbf");
        table.replace(4, 4, 4, '\0');
        write("SHOP/helptext.dbf", table);
        break;
      }
      case Scene::kStageTwoNotFound: {
        const RunResult r = run(TAVRELH1_PATH, "tavrelh1", {"SHOP"}, {{"PATH", dir_.at("none")}});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        break;
      }
    }
    ASSERT_TRUE(dir_.exists("run/SHOP.hl2"));
  }
};

TEST_P(Unfinished, EveryReadingCommandSaysSoOnceAndKeepsItsStatus) {
  std::vector<RunResult> with_index;
  for (const Command& c : kCommands) with_index.push_back(tavrelh(c.args));
  std::filesystem::rename(dir_.at("run/SHOP.hl2"), dir_.at("SHOP.hl2.away"));
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    SCOPED_TRACE(kCommands[i].name);
    const RunResult without = tavrelh(kCommands[i].args);
    EXPECT_EQ(with_index[i].status, without.status);
    EXPECT_EQ(with_index[i].err, kNotice + without.err);
    if (!kCommands[i].shows_findings) {
      EXPECT_EQ(with_index[i].out, without.out);
      continue;
    }
    // Check's finding stands among the others, and goes with the index file.
    const std::string& out = with_index[i].out;
    const std::size_t at = out.find(kFinding);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(kFinding, at + 1), std::string::npos);
    EXPECT_EQ(without.out.find(kFinding), std::string::npos);
  }
}

// check names the state as its finding, with the same command, and says
// nothing more.
TEST_P(Unfinished, CheckReportsItAsAFinding) {
  const RunResult r = tavrelh({"check", "SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("SHOP.hl2:0:1: error: an index file lies beside the library: the library is unfinished; "
                       "tavrelh build SHOP finishes it [index-file-left]"),
            std::string::npos)
      << r.out;
  EXPECT_EQ((r.out + r.err).find("the help library is unfinished"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Scenes, Unfinished,
                         testing::Values(Case{"stage two failed on a read-only help table", Scene::kReadOnlyTable},
                                         Case{"stage two killed mid-import", Scene::kKilledMidImport},
                                         Case{"stage two not found", Scene::kStageTwoNotFound}),
                         testing_support::CaseName());

// The command that finishes the library names the library as the build
// would not find it by itself: --library where TVL_L or the application
// name would name another directory.
struct Naming {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string notice;
};

void PrintTo(const Naming& n, std::ostream* os) { *os << n.name; }

class FinishingCommand : public ToolTest, public testing::WithParamInterface<Naming> {};

TEST_P(FinishingCommand, NamesTheLibraryWhereTheBuildWouldNotFindIt) {
  dir_.make_dir("run/LIB");
  write("SHOP.hlp", kExample);
  ASSERT_EQ(tavrelh({"build", "SHOP"}, {{"TVL_L", "LIB"}}).status, 0);
  write("SHOP.hl2", "1,2,3,5,10,8,39,0,4,4\r\n");
  const RunResult r = tavrelh(GetParam().args, GetParam().env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, GetParam().notice);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, FinishingCommand,
    testing::Values(
        Naming{"by --library",
               {"list", "--library", "LIB", "SHOP"},
               {},
               "tavrelh: LIB: the help library is unfinished (SHOP.hl2 lies beside it): tavrelh build SHOP --library "
               "LIB finishes it\n"},
        Naming{"by TVL_L",
               {"list", "SHOP"},
               {{"TVL_L", "LIB"}},
               "tavrelh: LIB: the help library is unfinished (SHOP.hl2 lies beside it): tavrelh build SHOP finishes "
               "it\n"},
        Naming{"by --library as by TVL_L",
               {"list", "--library", "LIB", "SHOP"},
               {{"TVL_L", "LIB"}},
               "tavrelh: LIB: the help library is unfinished (SHOP.hl2 lies beside it): tavrelh build SHOP finishes "
               "it\n"}),
    testing_support::CaseName());

}  // namespace
