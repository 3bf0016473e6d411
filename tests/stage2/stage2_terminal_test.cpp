// stage2_terminal_test.cpp - stage two's failures as a user meets them: the
// real tavrelh2 (and once tavrelh1 before it) runs on an 80 x 25 tmux pane in
// a temp dir; the tests read the top rows, the cursor, the files left behind
// and the exit status. Skipped when tmux is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/banner.h"
#include "stage2/table_build.h"
#include "stage2/tables.h"
#include "support/process_state.h"
#include "support/table_support.h"
#include "support/test_support.h"
#include "support/tmux.h"

extern char** environ;

namespace {

using testing_support::at;
using testing_support::hex;
using testing_support::TempDir;
using testing_support::Tmux;
using testing_support::trimmed;
using testing_support::wait_until;

const std::string kIndex = "1,2,3,5,10,8,39,0,31,17\r\n1,2,4,12,20,14,59,31,10,10\r\n";
const std::string kOtherIndex = "7,7,7,1,1,2,2,0,5,5\r\n";
const std::string kSource =
    "1,2,3\tCustomer number\r\n5,10,4,30\r\nType the customer\r\nnumber here.\r\n\x01\r\n"
    "1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n";
const std::string kClosing = "Help Texts for Application  SHOP  have been created";
const std::string kDatabaseRequired = "Proc TAVRELH2 line 0, database required";

std::string retry_row(const std::string& subject, int code) {
  return at("Proc TAVRELH2 line 0, open error " + subject + " (" + std::to_string(code) + ")", 65, "Retry? (Y/N)");
}

// A run without a terminal, in `cwd` with only the given environment.
testing_support::RunResult run_in(const std::string& cwd, const char* program, const char* arg0,
                                  const std::map<std::string, std::string>& env) {
  testing_support::RunOptions options;
  options.cwd = cwd;
  options.env = env;
  return testing_support::run(program, arg0, {"SHOP"}, options);
}

void make_read_only(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0) << path; }

// True while another process holds `path` for exclusive use.
bool held_elsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// flock_holder keeping `path` for exclusive use until release() or the end
// of the object.
class Holder {
 public:
  Holder(std::string path, std::string release_file) : release_file_(std::move(release_file)) {
    const std::string tool = std::string(TOOLS_DIR) + "/flock_holder";
    std::vector<char*> argv = {const_cast<char*>(tool.c_str()), path.data(), release_file_.data(), nullptr};
    if (::posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    holding_ = pid_ > 0 && wait_until([&] { return held_elsewhere(path); });
  }
  ~Holder() { release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holding() const { return holding_; }

  // Lets go and waits for the holder's end; its exit status.
  int release() {
    if (pid_ <= 0) return -1;
    testing_support::write_file(release_file_, "");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string release_file_;
  pid_t pid_ = -1;
  bool holding_ = false;
};

class Stage2Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_.available()) GTEST_SKIP() << "tmux is not installed: no terminal to run stage two on";
    dir_.make_dir("run");
    dir_.write("run/SHOP.hl2", kIndex);
  }

  static std::map<std::string, std::string> env(const std::optional<std::string>& tvl_l = std::nullopt) {
    std::map<std::string, std::string> vars = {{"PATH", "/usr/bin:/bin"}};
    if (tvl_l) vars["TVL_L"] = *tvl_l;
    return vars;
  }

  // tavrelh2 SHOP on the pane, in run/.
  void start(const std::optional<std::string>& tvl_l = std::nullopt) {
    tmux_.start({TAVRELH2_PATH, "SHOP"}, {.cwd = dir_.at("run"), .env = env(tvl_l)});
  }

  // The help table that an undisturbed run of tavrelh2 makes from `index`.
  std::string clean_help_table(const std::string& index) {
    const std::string ref = "ref" + std::to_string(++n_references_);
    dir_.make_dir(ref + "/SHOP");
    dir_.write(ref + "/SHOP.hl2", index);
    const auto r = run_in(dir_.at(ref), TAVRELH2_PATH, "tavrelh2", env());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return dir_.read(ref + "/SHOP/helptext.dbf");
  }

  // What a failed run leaves below the text flow: a blank row, then the
  // line that names the library and the reason, on as many rows as it takes.
  static std::vector<std::string> not_built(const std::string& reason, std::vector<std::string> after = {}) {
    const std::string line = "tavrelh2: help library 'SHOP' not built: " + reason;
    std::vector<std::string> rows = {""};
    for (std::size_t at = 0; at < line.size(); at += Tmux::kColumns) rows.push_back(line.substr(at, Tmux::kColumns));
    rows.insert(rows.end(), after.begin(), after.end());
    return rows;
  }

  // The rows of the screen from `first` on, as many as `expected` has.
  std::vector<std::string> rows_from(std::size_t first, const std::vector<std::string>& expected) {
    const std::vector<std::string> rows = tmux_.rows();
    return {rows.begin() + static_cast<std::ptrdiff_t>(first),
            rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), first + expected.size()))};
  }

  // The program still waits for a key, and row 0 and the cursor are as
  // given.
  void expect_still_waiting(const std::string& row0, const std::string& cursor) {
    const pid_t program = tmux_.program_pid();
    EXPECT_TRUE(wait_until([&] { return process_state::waits_for_input_untimed(program); }))
        << "no longer waits for a key";
    EXPECT_FALSE(tmux_.ended()) << "the program has ended";
    EXPECT_EQ(tmux_.rows()[0], trimmed(row0));
    EXPECT_EQ(tmux_.cursor(), cursor);
  }

  TempDir dir_;
  Tmux tmux_{dir_};
  int n_references_ = 0;
};

TEST_F(Stage2Terminal, LibraryDirectoryMissingRetryRepeatsOnlyTheOpen) {
  start();
  const std::string code3 = retry_row("SHOP\\temporar.DBF", 3);
  ASSERT_TRUE(tmux_.row_is(0, code3)) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.display("#{window_width}x#{window_height} #{cursor_x},#{cursor_y}"), "80x25 77,0");
  EXPECT_EQ(tmux_.rows()[1], "");

  // The directory is there now, but the structure table was never created.
  dir_.make_dir("run/SHOP");
  tmux_.keys({"y"});
  const std::string code2 = retry_row("SHOP\\temporar.DBF", 2);
  ASSERT_TRUE(tmux_.row_is(0, code2)) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.cursor(), "77,0");

  tmux_.keys({"N"});
  EXPECT_EQ(tmux_.exit_status(), 1);
  EXPECT_EQ(tmux_.rows()[0], trimmed(code2)) << "the question stays on the screen";
  const std::vector<std::string> reason =
      not_built("Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (2): file not found");
  EXPECT_EQ(rows_from(1, reason), reason);
  EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{});
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hl2"}));
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), kIndex);
}

TEST_F(Stage2Terminal, ReadOnlyStructureTableEndsWithDatabaseRequired) {
  // Any valid table will do as the read-only temporar.dbf: opening it for
  // writing is what must be refused.
  const std::string left_over = clean_help_table(kOtherIndex);
  const std::string help_table = clean_help_table(kOtherIndex + kOtherIndex);
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP/temporar.dbf", left_over);
  dir_.write("run/SHOP/helptext.dbf", help_table);
  make_read_only(dir_.at("run/SHOP/temporar.dbf"));
  start();
  EXPECT_EQ(tmux_.exit_status(), 1);
  EXPECT_EQ(tmux_.rows()[0], kDatabaseRequired);
  EXPECT_EQ(tmux_.rows()[1], "");
  EXPECT_EQ(hex(dir_.read("run/SHOP/temporar.dbf")), hex(left_over));
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(help_table));
  EXPECT_EQ(dir_.list("run/SHOP"), (std::vector<std::string>{"helptext.dbf", "temporar.dbf"}));
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), kIndex);
}

TEST_F(Stage2Terminal, ReadOnlyHelpTableEndsWithInternalError16AfterAnyKey) {
  const std::string help_table = clean_help_table(kOtherIndex);
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP/helptext.dbf", help_table);
  make_read_only(dir_.at("run/SHOP/helptext.dbf"));
  start();
  ASSERT_TRUE(tmux_.row_is(0, at("proc TAVRELH2, internal error 16", 61, "  Continue? "))) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.cursor(), "73,0");
  // The structure table was made and is gone again before the import.
  EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{"helptext.dbf"});

  tmux_.keys({"y"});  // even a yes ends the run
  EXPECT_EQ(tmux_.exit_status(), 1);
  EXPECT_EQ(tmux_.rows()[0], "");
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(help_table));
  EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{"helptext.dbf"});
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), kIndex);
}

// Both stages from the help source; the help table is held by another
// process until after the Retry prompt shows. The held file is an empty help
// table: its replacement failed while it was held, so the retried open finds
// that file and the import appends to it.
TEST_F(Stage2Terminal, HelpTableHeldElsewhereThenReleasedAndRetried) {
  const std::string empty_table = clean_help_table("");
  dir_.make_dir("bin");
  std::filesystem::copy_file(TAVRELH2_PATH, dir_.at("bin/tavrelh2"));
  dir_.make_dir("expected/SHOP");
  dir_.write("expected/SHOP.hlp", kSource);
  const std::map<std::string, std::string> stage1_env = {{"PATH", dir_.at("bin")}};
  const auto clean = run_in(dir_.at("expected"), TAVRELH1_PATH, "tavrelh1", stage1_env);
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;

  std::filesystem::remove(dir_.at("run/SHOP.hl2"));
  dir_.write("run/SHOP.hlp", kSource);
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP/helptext.dbf", empty_table);
  Holder holder(dir_.at("run/SHOP/helptext.dbf"), dir_.at("release"));
  ASSERT_TRUE(holder.holding());
  tmux_.start({TAVRELH1_PATH, "SHOP"}, {.cwd = dir_.at("run"), .env = stage1_env});

  ASSERT_TRUE(tmux_.row_is(0, retry_row("SHOP\\helptext.dbf", 32))) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.cursor(), "77,0");
  // Stage one's banner and progress line stand below.
  EXPECT_EQ(tmux_.rows()[1], common::kTitleLine);
  EXPECT_EQ(tmux_.rows()[2], common::kSecondLine);
  EXPECT_EQ(tmux_.rows()[4], "Creating Help Texts for Application SHOP");

  ASSERT_EQ(holder.release(), 0);
  tmux_.keys({"Y"});
  EXPECT_EQ(tmux_.exit_status(), 0);
  // Row 0 blanked with the cursor left at its start: the closing message's
  // line end puts it on row 1, over the title line.
  EXPECT_EQ(tmux_.rows()[0], "");
  EXPECT_EQ(tmux_.rows()[1], kClosing);
  EXPECT_EQ(tmux_.rows()[2], common::kSecondLine);
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(dir_.read("expected/SHOP/helptext.dbf")));
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), dir_.read("expected/SHOP/helptext.txt"));
  EXPECT_EQ(dir_.list("run/SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
}

TEST_F(Stage2Terminal, LongLibraryPathWrapsAndYBlanksOnlyRow0) {
  const std::string library = "help_library_for_the_shop\\kept_under_a_long_name";
  const std::string message = "Proc TAVRELH2 line 0, open error " + library + "\\temporar.DBF (3)";
  ASSERT_GT(message.size(), 80u);
  start(library);
  const std::string row0 = message.substr(0, 65) + "Retry? (Y/N)" + message.substr(77, 3);
  const std::string tail = message.substr(80);
  ASSERT_TRUE(tmux_.row_is(0, row0)) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.rows()[1], tail);
  EXPECT_EQ(tmux_.cursor(), "77,0");

  // The repeated open now meets a read-only structure table and is skipped
  // in silence; the message that follows takes row 0 alone.
  const std::string host_library = "run/help_library_for_the_shop/kept_under_a_long_name";
  std::filesystem::create_directories(dir_.at(host_library));
  dir_.write(host_library + "/temporar.DBF", clean_help_table(""));
  make_read_only(dir_.at(host_library + "/temporar.DBF"));
  tmux_.keys({"y"});
  EXPECT_EQ(tmux_.exit_status(), 1);
  EXPECT_EQ(tmux_.rows()[0], kDatabaseRequired);
  EXPECT_EQ(tmux_.rows()[1], tail);
  EXPECT_EQ(tmux_.rows()[2], "");
}

TEST_F(Stage2Terminal, CtrlCIgnoredAndAltCPausesWhileRetryWaits) {
  start();
  const std::string code3 = retry_row("SHOP\\temporar.DBF", 3);
  ASSERT_TRUE(tmux_.row_is(0, code3)) << tmux_.rows()[0];
  ASSERT_TRUE(tmux_.keys_read({"C-c"}));
  expect_still_waiting(code3, "77,0");

  tmux_.keys({"M-c"});
  ASSERT_TRUE(tmux_.row_is(0, at("proc TAVRELH2, paused...", 61, "  Continue? "))) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.cursor(), "73,0");
  tmux_.keys({"y"});
  ASSERT_TRUE(tmux_.row_is(0, ""));
  // The Retry question still waits, its cursor put back.
  expect_still_waiting("", "77,0");
  tmux_.keys({"y"});
  ASSERT_TRUE(tmux_.row_is(0, code3)) << tmux_.rows()[0];
  tmux_.keys({"n"});
  EXPECT_EQ(tmux_.exit_status(), 1);
  const std::vector<std::string> reason =
      not_built("Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (3): path not found");
  EXPECT_EQ(rows_from(1, reason), reason);
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP.hl2"}));
}

// The library directory is made while the Retry prompt waits, with a
// structure table in it (an earlier run's, under a name in other case):
// the repeated open takes that table, its rows are dropped for the run's
// own, and the run erases it by the name it found it under, as it erases
// one it created. Status 0 and no structure table left.
TEST_F(Stage2Terminal, StructureTableFoundByTheRetryIsErasedToo) {
  const std::string clean = clean_help_table(kIndex);
  start();
  ASSERT_TRUE(tmux_.row_is(0, retry_row("SHOP\\temporar.DBF", 3))) << tmux_.rows()[0];
  dir_.make_dir("left/SHOP");
  {
    table_test::FakeFailures failures;
    stage2::Tables tables(failures);
    stage2::write_structure_table(tables, dir_.at("left/SHOP/temporar"));
  }
  dir_.make_dir("run/SHOP");
  std::filesystem::rename(dir_.at("left/SHOP/temporar.DBF"), dir_.at("run/SHOP/temporar.dbf"));
  tmux_.keys({"y"});
  EXPECT_EQ(tmux_.exit_status(), 0);
  EXPECT_EQ(tmux_.rows()[1], kClosing);
  EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{"helptext.dbf"});
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(clean));
  EXPECT_EQ(dir_.list("run"), std::vector<std::string>{"SHOP"});
}

// ==== Both stages typed into an interactive shell ====

// The pid of the shell's child that runs `program` (by /proc/PID/comm), or
// -1 when there is none.
pid_t child_running(pid_t shell, const std::string& program) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      stat = testing_support::read_file(entry.path().string() + "/stat");
    } catch (...) {
      continue;  // gone meanwhile
    }
    // pid (comm) state ppid ...
    const std::size_t close = stat.rfind(')');
    const std::size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == shell && comm == program) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

// A user at an interactive shell on the 80 x 25 pane (prompt "$ "), with
// both programs along PATH and the help source in run/. Each case types one
// command line, `... ; echo "rc=$?"`, and reads the whole screen once the
// shell's next prompt stands below the status: the shell goes on on the line
// after the program's last message, and row 0 is as the prompts left it.
class Stage2Shell : public Stage2Terminal {
 protected:
  static constexpr const char* kBash = "/bin/bash";

  void SetUp() override {
    Stage2Terminal::SetUp();
    if (IsSkipped()) return;
    if (::access(kBash, X_OK) != 0) GTEST_SKIP() << "no " << kBash << " to type into";
    std::filesystem::remove(dir_.at("run/SHOP.hl2"));
    dir_.write("run/SHOP.hlp", kSource);
    dir_.make_dir("run/SHOP");
    dir_.make_dir("bin");
    std::filesystem::copy_file(TAVRELH1_PATH, dir_.at("bin/tavrelh1"));
    std::filesystem::copy_file(TAVRELH2_PATH, dir_.at("bin/tavrelh2"));
    std::filesystem::copy_file(std::string(TOOLS_DIR) + "/prompt_demo", dir_.at("bin/prompt_demo"));
    const std::map<std::string, std::string> shell_env = {{"PATH", dir_.at("bin") + ":/usr/bin:/bin"},
                                                          {"PS1", "$ "},
                                                          {"HOME", dir_.path()},
                                                          {"HISTFILE", dir_.at("history")},
                                                          {"INPUTRC", "/dev/null"},
                                                          {"TERM", "screen"}};
    tmux_.start({kBash, "--norc", "--noprofile", "-i"}, {.cwd = dir_.at("run"), .env = shell_env, .direct = true});
    ASSERT_TRUE(tmux_.row_is(0, "$")) << tmux_.rows()[0];
  }

  void type_line(const std::string& line) {
    tmux_.type(line);
    tmux_.keys({"Enter"});
  }

  // Waits until the shell's prompt stands alone on `row` with the cursor
  // after it; then the screen.
  std::vector<std::string> screen_at_prompt(int row) {
    const std::string cursor = "2," + std::to_string(row);
    wait_until([&] { return tmux_.rows()[static_cast<std::size_t>(row)] == "$" && tmux_.cursor() == cursor; },
               std::chrono::seconds(20));
    return tmux_.rows();
  }

  // The screen as expected: the given rows from the top, the rest blank.
  static std::vector<std::string> screen(std::vector<std::string> top) {
    for (auto& row : top) row = trimmed(row);
    top.resize(Tmux::kRows);
    return top;
  }

  // What stage one shows below the command line: its banner and progress.
  static std::vector<std::string> with_stage_one(const std::string& row0, std::vector<std::string> after) {
    std::vector<std::string> rows = {row0,
                                     "",
                                     std::string(common::kTitleLine),
                                     std::string(common::kSecondLine),
                                     "",
                                     "Creating Help Texts for Application SHOP"};
    rows.insert(rows.end(), after.begin(), after.end());
    return screen(rows);
  }

  // helptext.dbf held by another process for the rest of the case.
  void hold_help_table() {
    dir_.write("run/SHOP/helptext.dbf", "");
    holder_ = std::make_unique<Holder>(dir_.at("run/SHOP/helptext.dbf"), dir_.at("release"));
    ASSERT_TRUE(holder_->holding());
  }

  const std::string kCommand = "tavrelh1 SHOP; echo \"rc=$?\"";
  const std::string kHeldRetry = retry_row("SHOP\\helptext.dbf", 32);
  const std::string kHeldReason = "Proc TAVRELH2 line 0, open error SHOP\\helptext.dbf (32): sharing violation";
  std::unique_ptr<Holder> holder_;
};

// The question stays on row 0, and the reason below the progress line, where
// the scrollback keeps it.
TEST_F(Stage2Shell, HeldHelpTableAnsweredNLeavesTheReasonAndTheShellBelowTheProgressLine) {
  ASSERT_NO_FATAL_FAILURE(hold_help_table());
  type_line(kCommand);
  ASSERT_TRUE(tmux_.row_is(0, kHeldRetry)) << tmux_.rows()[0];
  tmux_.keys({"N"});
  EXPECT_EQ(screen_at_prompt(10), with_stage_one(kHeldRetry, not_built(kHeldReason, {"rc=1", "$"})));
  EXPECT_TRUE(dir_.exists("run/SHOP.hl2"));
}

// Alt-C at the Retry prompt, yes to the pause, then N: the run ends at the
// Retry prompt, and its reason is the open error's, though the pause came
// between (row 0 is blank after the pause).
TEST_F(Stage2Shell, PausedRetryAnsweredNStillLeavesTheReason) {
  ASSERT_NO_FATAL_FAILURE(hold_help_table());
  type_line(kCommand);
  ASSERT_TRUE(tmux_.row_is(0, kHeldRetry)) << tmux_.rows()[0];
  tmux_.keys({"M-c"});
  ASSERT_TRUE(tmux_.row_is(0, at("proc TAVRELH2, paused...", 61, "  Continue? "))) << tmux_.rows()[0];
  tmux_.keys({"y"});
  ASSERT_TRUE(tmux_.row_is(0, ""));
  tmux_.keys({"N"});
  EXPECT_EQ(screen_at_prompt(10), with_stage_one("", not_built(kHeldReason, {"rc=1", "$"})));
  EXPECT_TRUE(dir_.exists("run/SHOP.hl2"));
}

TEST_F(Stage2Shell, FatalStopAnsweredWithAKeyLeavesRow0BlankAndTheReasonBelow) {
  const std::string help_table = clean_help_table(kOtherIndex);
  dir_.write("run/SHOP/helptext.dbf", help_table);
  make_read_only(dir_.at("run/SHOP/helptext.dbf"));
  type_line(kCommand);
  ASSERT_TRUE(tmux_.row_is(0, at("proc TAVRELH2, internal error 16", 61, "  Continue? "))) << tmux_.rows()[0];
  tmux_.keys({"x"});
  EXPECT_EQ(screen_at_prompt(10),
            with_stage_one(
                "", not_built("proc TAVRELH2, internal error 16: SHOP\\helptext.dbf is read-only", {"rc=1", "$"})));
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(help_table));
}

TEST_F(Stage2Shell, SuccessfulRunLeavesTheShellBelowTheClosingMessage) {
  type_line(kCommand);
  EXPECT_EQ(screen_at_prompt(9), with_stage_one("$ " + kCommand, {"", kClosing, "rc=0", "$"}));
  EXPECT_EQ(dir_.list("run/SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

TEST_F(Stage2Shell, SigtermAtTheRetryPromptLeavesTheQuestionAndTheSignalBelow) {
  ASSERT_NO_FATAL_FAILURE(hold_help_table());
  type_line(kCommand);
  ASSERT_TRUE(tmux_.row_is(0, kHeldRetry)) << tmux_.rows()[0];
  const pid_t shell = static_cast<pid_t>(std::stol(tmux_.display("#{pane_pid}")));
  const pid_t stage2 = child_running(shell, "tavrelh2");
  ASSERT_GT(stage2, 0);
  ASSERT_EQ(::kill(stage2, SIGTERM), 0);
  EXPECT_EQ(screen_at_prompt(9), with_stage_one(kHeldRetry, not_built("ended by a signal", {"rc=1", "$"})));
  EXPECT_TRUE(dir_.exists("run/SHOP.hl2"));
}

// Nothing positions the cursor before the Continue prompt: the cursor goes
// back to where the shell left it (after "abc"), known from the start.
TEST_F(Stage2Shell, ContinuePromptFirstPutsTheCursorBackWhereTheShellLeftIt) {
  const std::string command = "printf abc; prompt_demo continue-first; echo \"rc=$?\"";
  type_line(command);
  ASSERT_TRUE(tmux_.row_is(0, at("proc TAVRELH2, disk full", 61, "  Continue?"))) << tmux_.rows()[0];
  EXPECT_EQ(tmux_.cursor(), "73,0");
  tmux_.keys({"n"});
  ASSERT_TRUE(tmux_.row_is(1, "abc+no")) << tmux_.rows()[1];
  EXPECT_EQ(tmux_.cursor(), "6,1");  // read back while the program waits
  tmux_.keys({"x"});
  EXPECT_EQ(screen_at_prompt(3), screen({"", "abc+no", "rc=0", "$"}));
}

// Started in the background with the help table held: the Retry prompt
// finds no keys to read (the job may not read the terminal), takes that as
// N, and the run ends by itself with status 1. It never stops on SIGTTOU or
// SIGTTIN (the shell would report "Stopped").
TEST_F(Stage2Shell, BackgroundRunWithTheHelpTableHeldEndsByItselfWithStatus1) {
  ASSERT_NO_FATAL_FAILURE(hold_help_table());
  type_line("tavrelh1 SHOP & wait $!; echo \"rc=$?\"");
  const auto screen_has = [&](const std::string& text) {
    for (const auto& row : tmux_.rows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until([&] { return screen_has("rc=1"); }, std::chrono::seconds(20)))
      << testing::PrintToString(tmux_.rows());
  // The question stands alone on row 0, and the shell went on below the
  // progress line: the cursor went back to where the text flow ended.
  const std::vector<std::string> rows = tmux_.rows();
  EXPECT_EQ(rows[0], kHeldRetry) << testing::PrintToString(rows);
  const auto row_of = [&](const std::string& text) {
    return std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) == 0; }) -
           rows.begin();
  };
  EXPECT_LT(row_of("Creating Help Texts for Application SHOP"), row_of("rc=1")) << testing::PrintToString(rows);
  type_line("jobs");
  EXPECT_TRUE(wait_until([&] { return screen_has("Exit 1"); }, std::chrono::seconds(10)))
      << testing::PrintToString(tmux_.rows());
  EXPECT_FALSE(screen_has("Stopped")) << testing::PrintToString(tmux_.rows());
  EXPECT_TRUE(dir_.exists("run/SHOP.hl2"));
}

}  // namespace
