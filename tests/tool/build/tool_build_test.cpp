// tool_build_test.cpp - `tavrelh build` against the two stages: the same
// text store and help table (the date aside) for random help sources, with
// warnings, refused (the previous library untouched) and unfinished, and for
// the benchmark source; the statuses, --strict, the failure lines, the
// source encoding, and --watch rebuilding after a change and ending on
// SIGTERM with the library whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "support/process_state.h"
#include "support/random_source.h"
#include "support/spawn_support.h"
#include "support/tool_fixture.h"
#include "tool/check/findings.h"

namespace {

using namespace tool_tests;
using testing_support::header_without_date;
using testing_support::records_of;

constexpr const char* kOldStore = "the previous text store";
constexpr const char* kOldTable = "the previous help table";

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomSources = 60;
constexpr bool kRunBenchmarkSource = false;
#else
constexpr int kRandomSources = 200;
constexpr bool kRunBenchmarkSource = true;
#endif

// A random source, and now and then one that stage one refuses (a line too
// long, a text line too long, a text too long) or one that ends inside its
// last record.
std::string random_case(std::mt19937& rng) {
  std::string s = testing_support::random_source(rng);
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0:
      return s + "1,1,1\r\n1,1,5,10\r\n" + std::string(2000, 'x') + "\r\n\x01\r\n";
    case 1:
      return s + "1,1,2\r\n1,1,5,10\r\n" + std::string(1000, 'y') + "\r\n\x01\r\n";
    case 2: {
      std::string text = "1,1,3\r\n1,1,5,10\r\n";
      for (int i = 0; i < 40; ++i) text += std::string(900, 'z') + "\r\n";
      return s + text + "\x01\r\n";
    }
    case 3:
      return s + "2,2,2 unfinished\r\n3,3,4,20\r\nno terminator line";
    case 4:
      return s + "2,2,3 ends after its key";
    default:
      return s;
  }
}

class Build : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    for (const char* dir : {"s", "b"}) {
      dir_.make_dir(std::string("run/") + dir + "/A");
      write(std::string(dir) + "/A/helptext.txt", kOldStore);
      write(std::string(dir) + "/A/helptext.dbf", kOldTable);
    }
  }

  // The source built by the stages into s/A and by tavrelh build into b/A.
  // A build refuses what check finds an error in, the library untouched;
  // with the codes of those errors ignored (all but a refusal of stage
  // one's), both ways agree on whether it is built, and on every byte.
  void compare(const std::string& source) {
    write("s/A.hlp", source);
    write("b/A.hlp", source);
    const std::string store_before = read("b/A/helptext.txt");
    const std::string before = read("b/A/helptext.dbf");
    const RunResult stages = run(TAVRELH1_PATH, "tavrelh1", {"s/A"});
    const bool refused = stages.err.find("\nerror in file 's/A.hlp'") != std::string::npos;
    ASSERT_EQ(stages.status, refused ? 1 : 0) << stages.out << stages.err;

    const RunResult check = tavrelh({"check", "b/A.hlp"});
    const bool errors = check.out.find(": error: ") != std::string::npos;
    if (refused) {
      ASSERT_TRUE(errors) << check.out;
    }
    const RunResult judged = tavrelh({"build", "b/A"});
    ASSERT_EQ(judged.status, errors ? 1 : 0) << judged.err;
    if (errors) {
      EXPECT_EQ(judged.out, "");
      EXPECT_NE(judged.err.find(": not built: "), std::string::npos) << judged.err;
      EXPECT_EQ(read("b/A/helptext.txt"), store_before);
      EXPECT_EQ(read("b/A/helptext.dbf"), before);
    }

    std::vector<std::string> args = {"build"};
    for (const tool::FindingCode& c : tool::finding_codes()) {
      if (c.severity == tool::Severity::kError && c.code != tool::Code::kRefused) {
        args.insert(args.end(), {"--ignore", std::string(c.name)});
      }
    }
    args.push_back("b/A");
    const RunResult one = tavrelh(args);
    ASSERT_EQ(one.status, refused ? 1 : 0) << one.err;
    EXPECT_EQ(dir_.list("run/b/A"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
    EXPECT_EQ(dir_.list("run/b"), (std::vector<std::string>{"A", "A.hlp"}));
    ASSERT_EQ(read("b/A/helptext.txt"), read("s/A/helptext.txt"));
    const std::string s = read("s/A/helptext.dbf");
    const std::string b = read("b/A/helptext.dbf");
    if (refused) {
      EXPECT_EQ(b, before);
      EXPECT_EQ(one.out, "");
      EXPECT_NE(one.err.find(": error: "), std::string::npos) << one.err;
      EXPECT_NE(one.err.find("[refused]"), std::string::npos) << one.err;
    } else {
      ASSERT_EQ(header_without_date(b), header_without_date(s));
      ASSERT_EQ(records_of(b), records_of(s));
      EXPECT_EQ(one.out.rfind("built b/A: ", 0), 0u) << one.out;
      EXPECT_EQ(one.err.find(": error: "), std::string::npos) << one.err;
    }
  }

  std::vector<std::string> library_files(const std::string& dir) const { return dir_.list("run/" + dir); }
};

TEST_F(Build, SameBytesAsTheStagesForRandomSources) {
  std::mt19937 rng(2026);
  for (int i = 0; i < kRandomSources; ++i) {
    const std::string source = random_case(rng);
    SCOPED_TRACE("source " + std::to_string(i) + ":\n" + source.substr(0, 2000));
    compare(source);
    if (HasFatalFailure()) return;
  }
}

TEST_F(Build, SameBytesAsTheStagesForTheExamplesAndTheBenchmarkSource) {
  compare(kExample);
  compare(testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp"));
  compare(testing_support::read_file(std::string(SOURCE_DIR) + "/examples/MISTAKES.hlp"));
  if (!kRunBenchmarkSource) return;
  if (const std::string why = generate_benchmark_source("BIG.hlp"); !why.empty()) GTEST_SKIP() << why;
  compare(read("BIG.hlp"));
}

// APP.hlp names APP; findings as editors read them; --strict stops at a
// warning with the library untouched; usage is status 2.
TEST_F(Build, StatusesStrictAndFindings) {
  write("SHOP.hlp", example_with_cut_texts());
  dir_.make_dir("run/SHOP");
  RunResult r = tavrelh({"build", "--strict", "SHOP.hlp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "SHOP.hlp:25:1: warning: text has 4 lines, the window's inside 3 rows: give the window 6 rows (the third "
            "number of its window line) [text-too-tall]\n"
            "SHOP.hlp:41:29: warning: text line 1 is 32 characters wide, the window's inside 28 columns: give the "
            "window 34 columns (the fourth number of its window line) [text-too-wide]\n"
            "tavrelh: SHOP: not built: 2 warnings with --strict\n");
  EXPECT_EQ(library_files("SHOP"), std::vector<std::string>{});
  r = tavrelh({"build", "SHOP.hlp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "built SHOP: 8 records, 2 warnings\n");
  EXPECT_EQ(library_files("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));

  write("CLEAN.hlp", kExample);
  dir_.make_dir("run/lib");
  r = tavrelh({"build", "--strict", "--library", "lib", "CLEAN"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "built lib: 2 records\n");
  EXPECT_EQ(r.err, "");
  r = tavrelh({"build", "CLEAN"}, {{"TVL_L", "lib"}});
  EXPECT_EQ(r.out, "built lib: 2 records\n");

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"build"},
                                             {"build", "SHOP.txt"},
                                             {"build", "--codepage", "999", "SHOP"},
                                             {"build", "--source-encoding", "latin1", "SHOP"},
                                             {"build", "--frobnicate", "SHOP"}}) {
    r = tavrelh(args);
    EXPECT_EQ(r.status, 2) << args.back() << r.err;
    EXPECT_EQ(r.err.rfind("tavrelh: ", 0), 0u) << r.err;
  }
}

// Application names as the stages take them: a dot in a directory is no
// extension, and APP.hlp names APP wherever it lies.
TEST_F(Build, ApplicationNamesWithDirectories) {
  dir_.make_dir("run/v1.2/SHOP");
  write("v1.2/SHOP.hlp", kExample);
  RunResult r = tavrelh({"build", "v1.2/SHOP.hlp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "built v1.2/SHOP: 2 records\n");
  dir_.make_dir("run/HERE");
  write("HERE.hlp", kExample);
  r = tavrelh({"build", "./HERE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("HERE/helptext.txt"), read("v1.2/SHOP/helptext.txt"));
  for (const char* refused : {"SHOP.HLP.hlp", "sub/", ".", "..", "v1.2/.hlp"}) {
    r = tavrelh({"build", refused});
    EXPECT_EQ(r.status, 2) << refused << ": " << r.err;
  }
}

// A failure is one line that says what failed and why, and leaves the
// library as it was, with nothing beside it.
TEST_F(Build, FailuresInOneLine) {
  write("SHOP.hlp", kExample);
  RunResult r = tavrelh({"build", "SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tavrelh: SHOP: the help library directory does not exist (create it, or name another with "
            "--library or TVL_L)\n");
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP.hlp", "b", "s"}));

  r = tavrelh({"build", "NONE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tavrelh: NONE.hlp: no such file\n");

  dir_.make_dir("run/SHOP");
  write("SHOP/helptext.txt", kOldStore);
  write("SHOP/helptext.dbf", kOldTable);
  ASSERT_EQ(::chmod(dir_.at("run/SHOP/helptext.dbf").c_str(), 0444), 0);
  r = tavrelh({"build", "SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tavrelh: SHOP/helptext.dbf: read-only\n");
  EXPECT_EQ(read("SHOP/helptext.txt"), kOldStore);
  EXPECT_EQ(read("SHOP/helptext.dbf"), kOldTable);
  EXPECT_EQ(library_files("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));

  ASSERT_EQ(::chmod(dir_.at("run/SHOP/helptext.dbf").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir_.at("run/SHOP/helptext.txt").c_str(), 0444), 0);
  r = tavrelh({"build", "SHOP"});
  EXPECT_EQ(r.err, "tavrelh: SHOP/helptext.txt: read-only\n");
  EXPECT_EQ(read("SHOP/helptext.dbf"), kOldTable);
  EXPECT_EQ(library_files("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

// The help table held by an application that has it open: one line, and
// the library as it was.
TEST_F(Build, HeldHelpTableIsOneLine) {
  write("b/A.hlp", kExample);
  spawn_support::Child holder;
  ASSERT_NO_FATAL_FAILURE(
      spawn_support::start(holder, {std::string(TOOLS_DIR) + "/flock_holder", dir_.at("run/b/A/helptext.dbf")},
                           dir_.path(), dir_.at("holder.out"), false));
  ASSERT_TRUE(
      spawn_support::wait_until([&] { return dir_.exists("holder.out") && dir_.read("holder.out") == "held\n"; }));
  const RunResult r = tavrelh({"build", "b/A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tavrelh: b/A/helptext.dbf: held by another process\n");
  EXPECT_EQ(read("b/A/helptext.txt"), kOldStore);
  EXPECT_EQ(read("b/A/helptext.dbf"), kOldTable);
  EXPECT_EQ(library_files("b/A"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

// A UTF-8 source goes into the code page; the stages given the same text in
// the code page build the same library. A character that the code page
// lacks, and bytes that are no UTF-8, are errors at their line and column.
TEST_F(Build, SourceEncodingUtf8) {
  const std::string utf8 = "1,1,1\r\n1,1,5,30\r\nCaf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 na\xC3\xAFve\r\n\x01\r\n";
  const std::string cp437 = "1,1,1\r\n1,1,5,30\r\nCaf\x82 \xC4\xC4 na\x8Bve\r\n\x01\r\n";
  write("s/A.hlp", cp437);
  ASSERT_EQ(run(TAVRELH1_PATH, "tavrelh1", {"s/A"}).status, 0);
  write("b/A.hlp", "\xEF\xBB\xBF" + utf8);
  RunResult r = tavrelh({"build", "--source-encoding", "utf-8", "b/A"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("b/A/helptext.txt"), read("s/A/helptext.txt"));
  EXPECT_EQ(records_of(read("b/A/helptext.dbf")), records_of(read("s/A/helptext.dbf")));

  write("b/A.hlp", "1,1,1\r\n1,1,5,30\r\nPrice 5 \xE2\x82\xAC, caf\xC3\xA9\r\n\xFF\x01\r\n");
  r = tavrelh({"build", "--source-encoding", "utf-8", "b/A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "b/A.hlp:3:9: error: character U+20AC '\xE2\x82\xAC' is not in code page 437 [not-in-code-page]\n"
            "b/A.hlp:4:1: error: byte 0xFF is not UTF-8 [not-utf8]\n"
            "tavrelh: b/A: not built: 2 errors\n");
  EXPECT_EQ(read("b/A/helptext.txt"), read("s/A/helptext.txt"));
  // The codes are check's, with their fixes in its table.
  for (const char* code : {"not-utf8", "not-in-code-page", "refused"})
    EXPECT_NE(tool::find_code(code), nullptr) << code;
  // A UTF-8 source read as the code page: the note names --source-encoding.
  write("b/A.hlp", "1,1,1\r\n1,1,5,30\r\nCaf\xC3\xA9\r\n\x01\r\n");
  r = tavrelh({"build", "b/A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.err)[0],
            "b/A.hlp:3:4: note: the text looks like UTF-8, which code page 437 shows as other characters "
            "(--source-encoding utf-8?) [utf8-text]");
  // The euro sign is in code page 1252 (0x80).
  write("b/A.hlp", "1,1,1\r\n1,1,5,30\r\n5 \xE2\x82\xAC\r\n\x01\r\n");
  r = tavrelh({"build", "--source-encoding", "utf-8", "--codepage", "1252", "b/A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("b/A/helptext.txt"), "5 \x80");
}

// check and build take the same source options and give the same errors:
// a character the code page lacks stops both once the source is read as
// UTF-8, and --ignore takes a code out of build's findings and its --strict.
TEST_F(Build, CheckAndBuildTakeTheSameSourceOptions) {
  dir_.make_dir("run/EURO");
  write("EURO.hlp", "1,1,1\n5,10,3,30\nPrice 5 \342\202\254\n\001\n");
  const std::string error =
      "EURO.hlp:3:9: error: character U+20AC '\xE2\x82\xAC' is not in code page 437 [not-in-code-page]\n";
  RunResult check = tavrelh({"check", "--source-encoding", "utf-8", "EURO.hlp"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, error);
  RunResult build = tavrelh({"build", "--source-encoding", "utf-8", "EURO"});
  EXPECT_EQ(build.status, 1);
  EXPECT_EQ(build.err, error + "tavrelh: EURO: not built: 1 error\n");
  EXPECT_EQ(library_files("EURO"), std::vector<std::string>{});
  check = tavrelh({"check", "--source-encoding", "UTF8", "--codepage", "1252", "EURO.hlp"});
  EXPECT_EQ(check.status, 0) << check.out;

  // One deliberate TAB: --strict refuses it unless its code is ignored.
  write("TAB.hlp", "1,1,1\n5,10,3,30\nA\tB\n\001\n");
  dir_.make_dir("run/TAB");
  build = tavrelh({"build", "--strict", "TAB"});
  EXPECT_EQ(build.status, 1);
  EXPECT_NE(build.err.find("[control-byte]"), std::string::npos) << build.err;
  build = tavrelh({"build", "--strict", "--ignore", "control-byte", "TAB"});
  EXPECT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.err, "");
  EXPECT_EQ(build.out, "built TAB: 1 record\n");
  check = tavrelh({"check", "--ignore", "control-byte", "TAB.hlp"});
  EXPECT_EQ(check.status, 0) << check.out;

  for (const char* command : {"check", "build"}) {
    const std::string target = command == std::string("check") ? "TAB.hlp" : "TAB";
    RunResult r = tavrelh({command, "--ignore", "control-bytes", target});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("tavrelh: ") + command +
                         ": --ignore control-bytes: no such code: did you mean 'control-byte'? (tavrelh check "
                         "--list-codes lists them)\n");
    r = tavrelh({command, "--source-encoding", "latin1", target});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              std::string("tavrelh: ") + command + ": --source-encoding latin1: utf-8 is the one source encoding\n");
  }
}

// An error that check finds builds nothing, the previous library left
// byte for byte, until its code is ignored; --strict does the same for a
// warning. A source without a record is an error for check and build.
TEST_F(Build, ErrorsBuildNothingUntilIgnored) {
  struct Case {
    const char* name;
    std::string source;
    std::string finding;  // the line check gives
    const char* code;
    bool strict;
  };
  const std::string two = "1,2,1\n5,10,4,30\nText.\n\001\n\n1,2,2\n5,10,4,30\nText.\n\001\n";
  const std::vector<Case> cases = {
      {"BLANK", two,
       "BLANK.hlp:5:1: error: blank line between records: it is read as the key line of a record, and the key line "
       "below it, '1,2,2', as the window line; delete it [blank-line]",
       "blank-line", false},
      {"EMPTY", "",
       "EMPTY.hlp:0:1: error: the help source holds no record: it is empty or holds only comment lines [no-records]",
       "no-records", false},
      {"NOTES", "* customer fields\r\n*\r\n",
       "NOTES.hlp:0:1: error: the help source holds no record: it is empty or holds only comment lines [no-records]",
       "no-records", false},
      {"WIDE", "1,2,1\n20,70,9,20\nText.\n\001\n",
       "WIDE.hlp:2:1: warning: window 20,70-28,89 does not fit the 80 x 25 screen (rows 0 to 24, columns 0 to 79) "
       "[window-off-screen]",
       "window-off-screen", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string app = c.name;
    write(app + ".hlp", c.source);
    dir_.make_dir("run/" + app);
    write(app + "/helptext.txt", kOldStore);
    write(app + "/helptext.dbf", kOldTable);
    const RunResult check = tavrelh({"check", app + ".hlp"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, c.finding + "\n");

    std::vector<std::string> args = {"build"};
    if (c.strict) args.push_back("--strict");
    args.push_back(app);
    RunResult r = tavrelh(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.finding + "\ntavrelh: " + app +
                         ": not built: " + (c.strict ? "1 warning with --strict" : "1 error") + "\n");
    EXPECT_EQ(read(app + "/helptext.txt"), kOldStore);
    EXPECT_EQ(read(app + "/helptext.dbf"), kOldTable);
    EXPECT_EQ(library_files(app), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));

    args.insert(args.begin() + 1, {"--ignore", c.code});
    r = tavrelh(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read(app + "/helptext.dbf"), kOldTable);
    EXPECT_EQ(tavrelh({"check", "--ignore", c.code, app + ".hlp"}).status, 0);
  }
  // Ignored, the blank line builds what the stages build: a record whose key
  // is blank and whose window line is the key line below it.
  EXPECT_EQ(read("BLANK/helptext.txt"), "Text.5,10,4,30\r\nText.");
  EXPECT_EQ(read("EMPTY/helptext.txt"), "");
}

// --watch builds, builds again after each change of the source (also when
// an editor saves by renaming a new file over it), shows what each build
// found, and ends on SIGTERM with the last good library in place.
TEST_F(Build, WatchRebuildsAfterAChangeAndEndsOnSigterm) {
  dir_.make_dir("run/W");
  write("W.hlp", kExample);
  spawn_support::Child child;
  ASSERT_NO_FATAL_FAILURE(spawn_support::start(child, {TAVRELH_PATH, "build", "--watch", "W"}, dir_.at("run"),
                                               dir_.at("watch.out"), false));
  const auto output_has = [&](const std::string& text, int times) {
    return spawn_support::wait_until([&] {
      const std::string out = dir_.exists("watch.out") ? dir_.read("watch.out") : "";
      int n = 0;
      for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
      return n >= times;
    });
  };
  ASSERT_TRUE(output_has("built W: 2 records\n", 1)) << dir_.read("watch.out");
  EXPECT_EQ(read("W/helptext.txt"), "Type the customer\r\nnumber here.Full name.");

  // In place.
  write("W.hlp", "1,1,1\r\n1,1,5,30\r\nFirst change\r\n\x01\r\n");
  ASSERT_TRUE(output_has("built W: 1 record\n", 1)) << dir_.read("watch.out");
  EXPECT_EQ(read("W/helptext.txt"), "First change");
  // Refused: the library stays, the watch goes on.
  write("W.hlp", "1,1,1\r\n1,1,5,30\r\n" + std::string(1000, 'x') + "\r\n\x01\r\n");
  ASSERT_TRUE(output_has("not built", 1)) << dir_.read("watch.out");
  EXPECT_EQ(read("W/helptext.txt"), "First change");
  // Renamed over it, with a warning.
  write("W.new", "1,1,1\r\n1,1,5,30\r\nSecond change, far too wide for the window\r\n\x01\r\n");
  std::filesystem::rename(dir_.at("run/W.new"), dir_.at("run/W.hlp"));
  ASSERT_TRUE(output_has("built W: 1 record, 1 warning\n", 1)) << dir_.read("watch.out");
  EXPECT_NE(dir_.read("watch.out").find("W.hlp:3:29: warning: "), std::string::npos) << dir_.read("watch.out");

  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(spawn_support::wait_exit(child, 5000), 128 + SIGTERM);
  EXPECT_EQ(read("W/helptext.txt"), "Second change, far too wide for the window");
  write("s/W.hlp", read("W.hlp"));
  dir_.make_dir("run/s/W");
  ASSERT_EQ(run(TAVRELH1_PATH, "tavrelh1", {"s/W"}).status, 0);
  EXPECT_EQ(records_of(read("W/helptext.dbf")), records_of(read("s/W/helptext.dbf")));
  EXPECT_EQ(library_files("W"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

// An editor that saves in two steps (the file emptied, then written 0.7 s
// later) is built once, from what it wrote: no empty library in between.
TEST_F(Build, WatchBuildsATwoStepSaveOnce) {
  dir_.make_dir("run/W");
  write("W.hlp", kExample);
  spawn_support::Child child;
  ASSERT_NO_FATAL_FAILURE(spawn_support::start(child, {TAVRELH_PATH, "build", "--watch", "W"}, dir_.at("run"),
                                               dir_.at("watch.out"), false));
  const auto count = [&](const std::string& text) {
    const std::string out = dir_.exists("watch.out") ? dir_.read("watch.out") : "";
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(spawn_support::wait_until([&] { return count("built W: ") == 1; })) << dir_.read("watch.out");
  write("W.hlp", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  write("W.hlp", "1,1,1\r\n1,1,5,30\r\nSaved in two steps\r\n\x01\r\n");
  ASSERT_TRUE(spawn_support::wait_until([&] { return count("built W: ") == 2; })) << dir_.read("watch.out");
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(spawn_support::wait_exit(child, 5000), 128 + SIGTERM);
  EXPECT_EQ(count("built W: "), 2) << dir_.read("watch.out");
  EXPECT_EQ(count("built W: 0 records"), 0) << dir_.read("watch.out");
  EXPECT_EQ(read("W/helptext.txt"), "Saved in two steps");
}

// --watch says on standard error when the source goes (deleted, or a
// directory or a FIFO in its place) and when it is back, and builds only
// from a file: the library stays as the last build left it meanwhile.
TEST_F(Build, WatchSaysWhenTheSourceGoesAndComesBack) {
  dir_.make_dir("run/W");
  write("W.hlp", kExample);
  spawn_support::Child child;
  ASSERT_NO_FATAL_FAILURE(spawn_support::start(child, {TAVRELH_PATH, "build", "--watch", "W"}, dir_.at("run"),
                                               dir_.at("watch.out"), false));
  const auto output_has = [&](const std::string& text) {
    return spawn_support::wait_until(
        [&] { return dir_.exists("watch.out") && dir_.read("watch.out").find(text) != std::string::npos; });
  };
  ASSERT_TRUE(output_has("built W: 2 records\n")) << dir_.read("watch.out");
  const std::string source = dir_.at("run/W.hlp");
  std::filesystem::remove(source);
  ASSERT_TRUE(output_has("tavrelh: build: --watch: W.hlp is gone: waiting for it to come back\n"))
      << dir_.read("watch.out");
  std::filesystem::create_directory(source);
  ASSERT_TRUE(output_has(
      "tavrelh: build: --watch: W.hlp is a directory, no longer a file: waiting for the file to come back\n"))
      << dir_.read("watch.out");
  std::filesystem::remove(source);
  ASSERT_EQ(::mkfifo(source.c_str(), 0644), 0);
  ASSERT_TRUE(output_has(
      "tavrelh: build: --watch: W.hlp is a FIFO or a device, no longer a file: waiting for the file to come back\n"))
      << dir_.read("watch.out");
  EXPECT_EQ(read("W/helptext.txt"), "Type the customer\r\nnumber here.Full name.");
  std::filesystem::remove(source);
  write("W.hlp", "1,1,1\r\n1,1,5,30\r\nBack again\r\n\x01\r\n");
  ASSERT_TRUE(output_has("tavrelh: build: --watch: W.hlp is back\nbuilt W: 1 record\n")) << dir_.read("watch.out");
  EXPECT_EQ(read("W/helptext.txt"), "Back again");
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(spawn_support::wait_exit(child, 5000), 128 + SIGTERM);
  // Each state was said once: no build was tried from a directory or a FIFO.
  const std::string out = dir_.read("watch.out");
  EXPECT_EQ(out.find("not built"), std::string::npos) << out;
  EXPECT_EQ(out.find("is gone"), out.rfind("is gone")) << out;
}

// Another run holds the library: the build says so once, waits, and builds
// once the lock is let go.
TEST_F(Build, WaitsForTheLibraryLock) {
  write("b/A.hlp", kExample);
  spawn_support::Child holder;
  ASSERT_NO_FATAL_FAILURE(spawn_support::start(holder, {std::string(TOOLS_DIR) + "/library_locker", dir_.at("run/b/A")},
                                               dir_.path(), dir_.at("holder.out"), false));
  ASSERT_TRUE(
      spawn_support::wait_until([&] { return dir_.exists("holder.out") && dir_.read("holder.out") == "held\n"; }));
  spawn_support::Child build;
  ASSERT_NO_FATAL_FAILURE(
      spawn_support::start(build, {TAVRELH_PATH, "build", "b/A"}, dir_.at("run"), dir_.at("build.out"), false));
  ASSERT_TRUE(spawn_support::wait_until([&] {
    return dir_.exists("build.out") &&
           dir_.read("build.out") == "tavrelh: waiting for another run on help library 'b/A'\n";
  })) << dir_.read("build.out");
  // It goes on waiting: three more steps of its wait, the library as it was.
  const std::int64_t steps = process_state::waits_so_far(build.pid);
  ASSERT_TRUE(spawn_support::wait_until([&] { return process_state::waits_so_far(build.pid) >= steps + 3; }));
  EXPECT_EQ(read("b/A/helptext.txt"), kOldStore) << "built under another run's lock";
  ::close(holder.input);  // standard input ends: the holder lets go
  holder.input = -1;
  EXPECT_EQ(spawn_support::wait_exit(build, 10000), 0) << dir_.read("build.out");
  EXPECT_EQ(read("b/A/helptext.txt"), "Type the customer\r\nnumber here.Full name.");
}

// SIGTERM at any moment of a build leaves either the previous library or
// the new one, whole, and nothing beside it: no temporary, no structure
// table.
TEST_F(Build, SigtermAtAnyMomentLeavesOneWholeLibraryAndNothingElse) {
  std::string big;
  for (int r = 0; r < 60000; ++r) {
    big += std::to_string(r % 99) + "," + std::to_string(r % 9999) + "," + std::to_string(r % 999) +
           "\r\n1,1,5,40\r\nline one of record " + std::to_string(r) + "\r\nline two\r\n\x01\r\n";
  }
  write("s/A.hlp", big);
  ASSERT_EQ(run(TAVRELH1_PATH, "tavrelh1", {"s/A"}).status, 0);
  const std::string new_store = read("s/A/helptext.txt");
  const std::string new_records = records_of(read("s/A/helptext.dbf"));
  write("b/A.hlp", big);
  std::mt19937 rng(7);
  int old_kept = 0;
  int new_put = 0;
  for (int i = 0; i < 10; ++i) {
    write("b/A/helptext.txt", kOldStore);
    write("b/A/helptext.dbf", kOldTable);
    spawn_support::Child build;
    ASSERT_NO_FATAL_FAILURE(
        spawn_support::start(build, {TAVRELH_PATH, "build", "b/A"}, dir_.at("run"), dir_.at("build.out"), false));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1200)(rng)));
    ::kill(build.pid, SIGTERM);
    const int status = spawn_support::wait_exit(build, 10000);
    build.pid = -1;
    ASSERT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
    EXPECT_EQ(library_files("b/A"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"})) << "run " << i;
    const std::string store = read("b/A/helptext.txt");
    const std::string table = read("b/A/helptext.dbf");
    if (store == kOldStore) {
      EXPECT_EQ(table, kOldTable) << "run " << i;
      ++old_kept;
    } else {
      EXPECT_EQ(store, new_store) << "run " << i;
      EXPECT_EQ(records_of(table), new_records) << "run " << i;
      ++new_put;
    }
  }
  // The timing is the machine's: note where the signals fell.
  RecordProperty("old_kept", old_kept);
  RecordProperty("new_put", new_put);
}

}  // namespace
