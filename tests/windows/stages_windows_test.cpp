// stages_windows_test.cpp - both stages as built for Windows, run as a user
// runs them (CreateProcess, standard streams on pipes, so stage two shows
// its prompts through the stream face): the worked example byte for byte,
// the help library from TVL_L by its exact name, names in another case, a
// held help table, a missing library directory, the read-only attribute,
// and the status of stage two as the caller of stage one sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/banner.h"
#include "platform/library_lock.h"
#include "platform/path.h"
#include "platform/windows/win32.h"
#include "support/case_names.h"
#include "support/test_support.h"
#include "windows/support/full_path.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using namespace testing_support::programs;

// Cuts at the last separator of either kind, so "C:\out/tavrelh2.exe" gives "C:\out". A path with
// no separator comes back whole, since substr takes npos as "to the end".
std::string dir_of(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

std::string banner() {
  return "\r\n" + std::string(common::kTitleLine) + "\r\n" + std::string(common::kSecondLine) + "\r\n";
}

// Row 0 as the stream face shows it: the message, the question from column 65.
std::string retry_line(const std::string& message) {
  std::string row = message;
  row.resize(65, ' ');
  return row + "Retry? (Y/N)\r\n";
}

class StagesWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("SHOP.hlp", testing_support::read_file(kSourceDir + "\\examples\\SHOP.hlp"));
    env_ = testing_support::current_env();
    // A TVL_L set on the machine that runs the tests would send the outputs to another library
    // than SHOP.
    env_.erase("TVL_L");
    env_["PATH"] = dir_of(kStageTwo);
  }

  RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                std::function<void(std::string_view)> on_output = nullptr) {
    RunOptions options;
    options.cwd = dir_.path();
    options.env = env_;
    options.input = input;
    options.on_output = std::move(on_output);
    const bool stage_one = program == kStageOne || program == stage_one_apart_;
    return testing_support::run(program, stage_one ? "tavrelh1" : "tavrelh2", args, options);
  }

  // A copy of tavrelh1.exe in a folder of its own, where no stage two
  // stands beside it (it is looked for there after the current directory).
  const std::string& stage_one_apart() {
    if (stage_one_apart_.empty()) {
      dir_.make_dir("apart");
      stage_one_apart_ = dir_.at("apart\\tavrelh1.exe");
      std::filesystem::copy_file(kStageOne, stage_one_apart_);
    }
    return stage_one_apart_;
  }

  // A stage two that exits with `status`, the only tavrelh2.exe on PATH.
  void use_fake_stage_two(int status) {
    // The fake is copied under the real program's name, since that is the name stage one looks
    // for. Call this before run(), and once in a test: copy_file throws when the target is already
    // there.
    dir_.make_dir("fake");
    std::filesystem::copy_file(kFakeStageTwo, dir_.at("fake\\tavrelh2.exe"));
    env_["PATH"] = dir_.at("fake");
    env_["FAKE_TAVRELH2_STATUS"] = std::to_string(status);
    // The fake writes its arguments into this file, one "argv" line each, ahead of a "cwd " line.
    // The tests compare the part before "cwd ", as the directory differs from run to run.
    env_["FAKE_TAVRELH2_RECORD"] = dir_.at("record.txt");
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
  std::string stage_one_apart_;
};

// The text store and the help table of the worked example, as the Linux
// build writes them; the help table's bytes 1 to 3 are the date of the run.
void expect_worked_example(const TempDir& dir, const std::string& library) {
  const std::string data = kSourceDir + "\\tests\\windows\\data\\";
  EXPECT_EQ(dir.read(library + "\\helptext.txt"), testing_support::read_file(data + "SHOP.helptext.txt"));
  std::string table = dir.read(library + "\\helptext.dbf");
  std::string expected = testing_support::read_file(data + "SHOP.helptext.dbf");
  // Stops this function before the replacements when the sizes differ. ASSERT leaves just this
  // helper, so the calling test still goes on with its later checks.
  ASSERT_EQ(table.size(), expected.size());
  // Both tables get the same three bytes in place of the date, so byte 0 and everything from byte
  // 4 on are still compared.
  table.replace(1, 3, "DAT");
  expected.replace(1, 3, "DAT");
  // Compared as hex, so that a difference between binary tables can be read in the failure
  // message.
  EXPECT_EQ(testing_support::hex(table), testing_support::hex(expected));
}

const std::string kUsage = "\r\nUsage: tavrelh1 <filename>\r\n<filename> should not contain the extension.\r\n\r\n";

// A drive alone or its root would put the library in a drive's root: with
// the current directory's drive named, its source would be ".hlp" here.
TEST_F(StagesWindows, StageOneRefusesAWrongCall) {
  dir_.write(".hlp", dir_.read("SHOP.hlp"));
  const std::string drive = dir_.path().substr(0, 2);
  const std::vector<std::vector<std::string>> calls = {
      {},        {"SHOP", "MORE"}, {"SHOP.HLP"},   {"sub\\SHOP."}, {""},
      {"sub\\"}, {drive},          {drive + "\\"}, {drive + "/"},  {"q:"}};
  for (const std::vector<std::string>& args : calls) {
    const RunResult r = run(kStageOne, args);
    EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.out, banner() + kUsage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(dir_.list(""), (std::vector<std::string>{".hlp", "SHOP.hlp"}));
  EXPECT_FALSE(std::filesystem::exists(drive + "\\helptext.txt"));
}

TEST_F(StagesWindows, StageTwoRefusesACallWithoutAnApplicationName) {
  const std::string refusal = banner() + "\r\nThis program should be called only by tavrelh1.exe.\r\n";
  const std::string drive = dir_.path().substr(0, 2);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"SHOP.X"}, {drive}, {drive + "\\"}}) {
    const RunResult r = run(kStageTwo, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testing_support::hex(r.out), testing_support::hex(refusal));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(StagesWindows, MissingHelpSource) {
  std::filesystem::remove(dir_.at("SHOP.hlp"));
  // With the library directory in place, the missing source is the one thing that can fail. The
  // directory must still be empty afterwards.
  dir_.make_dir("SHOP");
  const RunResult r = run(kStageOne, {"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner());
  EXPECT_EQ(r.err, "\r\nopen error on file 'SHOP.hlp'\r\n\r\n");
  EXPECT_TRUE(dir_.list("SHOP").empty());
}

TEST_F(StagesWindows, WorkedExampleEndToEnd) {
  dir_.make_dir("SHOP");
  const RunResult r = run(kStageOne, {"SHOP"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, banner() + "\r\nHelp Texts for Application  SHOP  have been created\r\n");
  EXPECT_EQ(r.err, "\r\nCreating Help Texts for Application SHOP\r\n");
  expect_worked_example(dir_, "SHOP");
  // After success the index file is gone, and the exact listing below shows that the structure
  // table temporar.dbf is gone too. Both stay when stage two gives up, as in the held help table
  // test.
  EXPECT_FALSE(dir_.exists("SHOP.hl2"));
  EXPECT_EQ(dir_.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

struct LibraryCase {
  const char* name;
  const char* variable;  // the environment variable's name as set
  const char* value;
  const char* library;  // where the text store and help table must land
};

// Windows itself ignores case when it looks up an environment variable, so the last two rows hold
// only if the programs compare the name exactly. Where TVL_L is not taken, the library is the
// directory named after the application.
const LibraryCase kLibraryCases[] = {
    {"TVL_L names the library", "TVL_L", "LIB", "LIB"},
    {"TVL_L with a trailing backslash", "TVL_L", "LIB\\", "LIB"},
    {"TVL_L of blanks is not taken", "TVL_L", "  ", "SHOP"},
    {"tvl_l in lower case is another variable", "tvl_l", "LIB", "SHOP"},
    {"Tvl_L in mixed case is another variable", "Tvl_L", "LIB", "SHOP"},
};

class LibraryFromEnvironment : public StagesWindows, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(LibraryFromEnvironment, BothStagesUseIt) {
  const LibraryCase& c = GetParam();
  // Both directories exist, so a wrong choice of library would not fail by itself. It shows as
  // files in the directory that should have stayed empty.
  dir_.make_dir("SHOP");
  dir_.make_dir("LIB");
  env_[c.variable] = c.value;
  const RunResult r = run(kStageOne, {"SHOP"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_worked_example(dir_, c.library);
  const std::string other = std::string(c.library) == "LIB" ? "SHOP" : "LIB";
  EXPECT_TRUE(dir_.list(other).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryFromEnvironment, ::testing::ValuesIn(kLibraryCases),
                         testing_support::CaseName());

TEST_F(StagesWindows, NamesInAnotherCaseAreTheSameFiles) {
  // The source under another spelling; outputs of an earlier run in capitals.
  const std::string source = dir_.read("SHOP.hlp");
  std::filesystem::remove(dir_.at("SHOP.hlp"));
  dir_.write("shop.hlp", source);
  dir_.make_dir("Shop");
  dir_.write("Shop\\HELPTEXT.TXT", "old text store");
  dir_.write("Shop\\HELPTEXT.DBF", "old help table");
  const RunResult r = run(kStageOne, {"SHOP"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_worked_example(dir_, "SHOP");
  const std::vector<std::string> names = dir_.list("SHOP");
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    EXPECT_TRUE(platform::equal_ignoring_case(name, "helptext.txt") ||
                platform::equal_ignoring_case(name, "helptext.dbf"))
        << name;
  }
}

// Opens `path` as another program that has it open would: share mode 0.
class HeldFile {
 public:
  // OPEN_ALWAYS creates the file when it is not there yet. While the handle is open, any other
  // open of the file fails with error 32, a sharing violation.
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST_F(StagesWindows, HeldHelpTableGivesCode32AndTheRetryPrompt) {
  dir_.make_dir("SHOP");
  // Lives to the end of the test, so the retry meets the same error as the first try.
  const HeldFile held(dir_.at("SHOP\\helptext.dbf"));
  ASSERT_TRUE(held.held());
  // The x is no answer and must bring no new prompt: three keys, but two prompt lines in the
  // output.
  const RunResult r = run(kStageOne, {"SHOP"}, "xYN");
  EXPECT_EQ(r.status, 1);
  const std::string line = retry_line("Proc TAVRELH2 line 0, open error SHOP\\helptext.dbf (32)");
  // Y tries again (still held), N ends the run before the structure table
  // and the index file are erased.
  EXPECT_EQ(r.out, banner() + line + line);
  EXPECT_TRUE(dir_.exists("SHOP.hl2"));
  EXPECT_TRUE(dir_.exists("SHOP\\temporar.dbf"));
}

TEST_F(StagesWindows, MissingLibraryDirectory) {
  const RunResult one = run(kStageOne, {"SHOP"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err,
            "\r\nopen error on file 'SHOP\\helptext.txt'\r\n\r\n"
            "\r\nthe help library directory 'SHOP' does not exist: create it, or name another in TVL_L\r\n");
  EXPECT_FALSE(dir_.exists("SHOP.hl2"));

  // Stage two is now run by itself, so the index file that stage one would have left is written by
  // hand. Code 3 is "path not found", unlike the 32 of a held file.
  dir_.write("SHOP.hl2", "1,1,1,5,10,8,39,0,27,27\r\n");
  const RunResult two = run(kStageTwo, {"SHOP"}, "N");
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.out, retry_line("Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (3)"));
  EXPECT_TRUE(dir_.exists("SHOP.hl2"));
  EXPECT_FALSE(dir_.exists("SHOP"));
}

TEST_F(StagesWindows, ReadOnlyHelpTableIsRefused) {
  dir_.make_dir("SHOP");
  dir_.write("SHOP\\helptext.dbf", "kept as it is");
  // Without the attribute the test would prove nothing, hence the ASSERT. TempDir's destructor
  // clears it again.
  ASSERT_TRUE(SetFileAttributesA(dir_.at("SHOP\\helptext.dbf").c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult r = run(kStageOne, {"SHOP"});
  EXPECT_EQ(r.status, 1);
  std::string row = "proc TAVRELH2, internal error 16";
  // The message has 32 characters, so 29 blanks follow, and "Continue?" starts at column 63 after
  // two more. No key is sent, and the run must end all the same.
  row.resize(61, ' ');
  EXPECT_EQ(r.out, banner() + row + "  Continue?\r\n");
  EXPECT_EQ(dir_.read("SHOP\\helptext.dbf"), "kept as it is");
  EXPECT_TRUE(dir_.exists("SHOP.hl2"));
}

class StageTwoStatus : public StagesWindows, public ::testing::WithParamInterface<int> {};

TEST_P(StageTwoStatus, IsWhatTheCallerOfStageOneSees) {
  dir_.make_dir("SHOP");
  use_fake_stage_two(GetParam());
  const RunResult r = run(stage_one_apart(), {"SHOP"});
  EXPECT_EQ(r.status, GetParam()) << r.err;
  EXPECT_EQ(r.out, banner());
  const std::string record = dir_.read("record.txt");
  EXPECT_EQ(record.substr(0, record.find("cwd ")), "argv tavrelh2\nargv SHOP\n");
}

// The 7 shows that the status is passed on as it is: turning every failure into 1 would still
// satisfy the other two values.
INSTANTIATE_TEST_SUITE_P(Statuses, StageTwoStatus, ::testing::Values(0, 1, 7));

TEST_F(StagesWindows, ApplicationNameWithBlanksReachesStageTwoWhole) {
  dir_.write("MY APP.hlp", dir_.read("SHOP.hlp"));
  dir_.make_dir("MY APP");
  use_fake_stage_two(0);
  const RunResult r = run(stage_one_apart(), {"MY APP"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string record = dir_.read("record.txt");
  EXPECT_EQ(record.substr(0, record.find("cwd ")), "argv tavrelh2\nargv MY APP\n");
}

TEST_F(StagesWindows, NoStageTwoAnywhere) {
  dir_.make_dir("SHOP");
  dir_.make_dir("empty");
  env_["PATH"] = dir_.at("empty");
  const RunResult r = run(stage_one_apart(), {"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "\r\nCreating Help Texts for Application SHOP\r\n\r\n*** Fatal ERROR : Can't execute tavrelh2.exe!\r\n");
  EXPECT_TRUE(dir_.exists("SHOP.hl2"));
}

// tavrelh2.exe is looked for in the current directory, then in the folder
// of the running tavrelh1.exe, then along PATH: the stand-in (status 7)
// where it is found first, the real stage two where that one should run.
struct SearchCase {
  const char* name;
  const char* here;  // "fake", "real" or nullptr: what stands in the current directory
  const char* own;   // ... beside tavrelh1.exe
  const char* path;  // ... in the one PATH entry
  int status;
};

const SearchCase kSearchCases[] = {
    {"own folder when nothing else has it", nullptr, "real", nullptr, 0},
    {"current directory before the own folder", "fake", "real", nullptr, 7},
    {"own folder before PATH", nullptr, "fake", "real", 7},
    {"PATH when neither has it", nullptr, nullptr, "real", 0},
};

class StageTwoSearch : public StagesWindows, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void place(const char* what, const std::string& dir) {
    if (what == nullptr) return;
    std::filesystem::copy_file(std::string(what) == "fake" ? kFakeStageTwo : kStageTwo, dir + "\\tavrelh2.exe");
  }
};

TEST_P(StageTwoSearch, TakesTheFirstPlaceThatHoldsIt) {
  const SearchCase& c = GetParam();
  dir_.make_dir("SHOP");
  dir_.make_dir("tools");
  dir_.make_dir("bin");
  const std::string stage_one = dir_.at("tools\\tavrelh1.exe");
  std::filesystem::copy_file(kStageOne, stage_one);
  place(c.here, dir_.path());
  place(c.own, dir_.at("tools"));
  place(c.path, dir_.at("bin"));
  env_["PATH"] = dir_.at("bin");
  env_["FAKE_TAVRELH2_STATUS"] = "7";
  env_["FAKE_TAVRELH2_RECORD"] = dir_.at("record.txt");
  RunOptions options;
  options.cwd = dir_.path();
  options.env = env_;
  const RunResult r = testing_support::run(stage_one, "tavrelh1", {"SHOP"}, options);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_EQ(dir_.exists("record.txt"), c.status == 7);
  if (c.status == 0) expect_worked_example(dir_, "SHOP");
}

INSTANTIATE_TEST_SUITE_P(Cases, StageTwoSearch, ::testing::ValuesIn(kSearchCases), testing_support::CaseName());

// Another run's hold on the help library, let go of once the run under test
// says that it waits for it (its output, through heard()), at the latest
// after 30 s.
class OtherRun {
 public:
  explicit OtherRun(const std::string& library) : lock_(platform::LibraryLock::take(library, {})) {
    releaser_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(mutex_);
      told_.wait_for(hold, std::chrono::seconds(30), [this] { return waiting_; });
      let_go_ = true;
      lock_ = platform::LibraryLock();
    });
  }
  ~OtherRun() {
    heard(kWaiting);
    releaser_.join();
  }
  bool held() const { return lock_.state() == platform::LibraryLock::State::kHeld; }
  // For RunOptions::on_output.
  void heard(std::string_view more) {
    const std::lock_guard<std::mutex> hold(mutex_);
    said_.append(more);
    if (said_.find(kWaiting) == std::string::npos) return;
    waiting_ = true;
    told_.notify_all();
  }
  // The lock was let go before the run said that it waits.
  bool let_go_early() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return let_go_ && !waiting_;
  }

 private:
  static constexpr const char* kWaiting = "waiting for another run on help library";
  platform::LibraryLock lock_;
  std::mutex mutex_;
  std::condition_variable told_;
  std::string said_;
  bool waiting_ = false;
  bool let_go_ = false;
  std::thread releaser_;
};

TEST_F(StagesWindows, ARunWaitsForTheOtherRunOnItsLibraryAndStageTwoKeepsTheLock) {
  dir_.make_dir("SHOP");
  OtherRun other(dir_.at("SHOP"));
  ASSERT_TRUE(other.held());
  const RunResult r = run(kStageOne, {"SHOP"}, "", [&](std::string_view more) { other.heard(more); });
  EXPECT_FALSE(other.let_go_early());
  EXPECT_EQ(r.status, 0);
  // Stage two, handed stage one's lock, does not wait for it.
  EXPECT_EQ(r.err,
            "\r\nwaiting for another run on help library 'SHOP'\r\n\r\nCreating Help Texts for Application SHOP\r\n");
  EXPECT_EQ(r.out, banner() + "\r\nHelp Texts for Application  SHOP  have been created\r\n");
  expect_worked_example(dir_, "SHOP");
}

TEST_F(StagesWindows, StageTwoAloneTakesTheLockItself) {
  dir_.make_dir("SHOP");
  dir_.write("SHOP.hl2", "1,1,1,5,10,8,39,0,27,27\r\n");
  OtherRun other(dir_.at("SHOP"));
  ASSERT_TRUE(other.held());
  const RunResult r = run(kStageTwo, {"SHOP"}, "", [&](std::string_view more) { other.heard(more); });
  EXPECT_FALSE(other.let_go_early());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\r\nwaiting for another run on help library 'SHOP'\r\n"
            "\r\nHelp Texts for Application  SHOP  have been created\r\n");
}

}  // namespace
