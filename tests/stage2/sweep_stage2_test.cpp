// sweep_stage2_test.cpp - stage two run in-process through stage2::run, as
// its main() runs it, on an in-memory console, with the k-th file call failed for k = 1, 2, ...
// until a run meets no fault: every run ends through the failure dispatch
// with the message and prompt that its failure gives (or goes on), and every
// table file left is a valid table whose header counts the records on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/syscalls.h"
#include "stage2/driver.h"
#include "support/console_memory.h"
#include "support/fault_injection.h"
#include "support/test_support.h"

namespace {

using testing_support::FaultInjector;
using testing_support::FaultPlan;
using testing_support::plan;
using testing_support::TempDir;

constexpr int kRecords = 1100;  // more than one 32 KiB flush of records
const std::string kClosing = "Help Texts for Application  SHOP  have been created";

platform::Date fixed_date() { return {2024, 12, 31}; }

std::string index_file() {
  std::string text;
  for (int i = 1; i <= kRecords; ++i) {
    text += "1," + std::to_string(i % 10000) + ",1,2,2,20,70," + std::to_string(i * 100) + ",90,60\r\n";
  }
  return text;
}

// How a run ended, read off the screen.
enum class Ending { kClosed, kClosedStatus1, kRetry, kDatabaseRequired, kInternalError, kDiskFull, kReadError, kOther };

const char* ending_name(Ending e) {
  switch (e) {
    case Ending::kClosed:
      return "closing message, status 0";
    case Ending::kClosedStatus1:
      return "closing message, status 1 (a table write failed)";
    case Ending::kRetry:
      return "Retry prompt, status 1";
    case Ending::kDatabaseRequired:
      return "\"database required\", status 1";
    case Ending::kInternalError:
      return "\"internal error 16\" Continue prompt, status 1";
    case Ending::kDiskFull:
      return "\"disk full\" Continue prompt, status 1";
    case Ending::kReadError:
      return "\"read error\" Continue prompt, status 1";
    case Ending::kOther:
      return "other";
  }
  return "";
}

struct Outcome {
  int status = -1;
  Ending ending = Ending::kOther;
  std::string prompt_row;                    // row 0 of the ending prompt or message
  std::vector<std::string> prompts;          // row 0 at every wait for a key
  std::map<std::string, std::string> files;  // name -> bytes, top and SHOP/
  std::string fired_call;
  std::vector<std::string> failed_calls;
  bool fired = false;
};

bool screen_has(const testing_support::MemoryConsole& c, const std::string& text) {
  for (int r = 0; r < platform::kScreenRows; ++r) {
    if (c.row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// The prompt or message that a row 0 shows; kOther for none.
Ending prompt_of(const std::string& row) {
  if (row.rfind("Proc TAVRELH2 line 0, open error ", 0) == 0 && row.substr(65, 12) == "Retry? (Y/N)") {
    return Ending::kRetry;
  }
  if (row.rfind("Proc TAVRELH2 line 0, database required ", 0) == 0) return Ending::kDatabaseRequired;
  if (row.size() == 80 && row.substr(61, 12) == "  Continue? ") {
    if (row.rfind("proc TAVRELH2, internal error 16 ", 0) == 0) return Ending::kInternalError;
    if (row.rfind("proc TAVRELH2, disk full ", 0) == 0) return Ending::kDiskFull;
    if (row.rfind("proc TAVRELH2, read error ", 0) == 0) return Ending::kReadError;
  }
  return Ending::kOther;
}

// How the run ended: the closing message, else the last prompt that waited
// for a key, else the message left on row 0.
void classify(const testing_support::MemoryConsole& c, Outcome& o) {
  for (const auto& wait : c.waits()) o.prompts.push_back(wait.row0);
  if (screen_has(c, kClosing)) {
    o.ending = o.status == 0 ? Ending::kClosed : Ending::kClosedStatus1;
    return;
  }
  o.prompt_row = o.prompts.empty() ? c.row(0) : o.prompts.back();
  o.ending = prompt_of(o.prompt_row);
}

std::map<std::string, std::string> files_of(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.list()) {
    if (name != "SHOP") files[name] = dir.read(name);
  }
  for (const std::string& name : dir.list("SHOP")) files["SHOP/" + name] = dir.read("SHOP/" + name);
  return files;
}

// One run of stage two for SHOP in `dir`, as main() runs it, with the
// given keys arriving one per wait; `plan` injected when given.
Outcome run_once(const TempDir& dir, const FaultPlan* plan, std::initializer_list<platform::Key> keys) {
  Outcome outcome;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr || ::chdir(dir.path().c_str()) != 0) {
    ADD_FAILURE() << "cannot change directory";
    return outcome;
  }
  testing_support::MemoryConsole console;
  console.on_wait(keys);
  {
    std::optional<FaultInjector> injector;
    if (plan != nullptr) injector.emplace(*plan);
    outcome.status = stage2::run({"SHOP"}, "SHOP", console);
    if (injector) {
      outcome.fired = injector->fired();
      outcome.fired_call = injector->fired_call();
      outcome.failed_calls = injector->failed_calls();
    }
  }
  if (::chdir(cwd) != 0) ADD_FAILURE() << "cannot change back";
  classify(console, outcome);
  outcome.files = files_of(dir);
  return outcome;
}

std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// "" for a valid table whose header counts exactly the records in the file
// and whose last byte is the end-of-file marker; otherwise what is wrong.
std::string table_problem(const std::string& b) {
  if (b.empty()) return "empty file";
  if (b.size() < 35 || b[0] != 3) return "no table header";
  const std::uint64_t count = le(b, 4, 4);
  const std::uint64_t header_len = le(b, 8, 2);
  const std::uint64_t record_len = le(b, 10, 2);
  if (b.size() != header_len + count * record_len + 1) return "header count differs from the records on disk";
  if (b.back() != 0x1A) return "no end-of-file marker";
  return "";
}

bool is_table_name(const std::string& name) {
  const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
  return ext == ".dbf" || ext == ".DBF";
}

struct Fixture {
  std::string previous_table;  // a help table of two records from a run before
  std::string reference;       // the help table of a run without a fault
};

void prepare(const TempDir& dir, const Fixture& fx) {
  dir.make_dir("SHOP");
  dir.write("SHOP.hl2", index_file());
  if (!fx.previous_table.empty()) dir.write("SHOP/helptext.dbf", fx.previous_table);
}

Fixture make_fixture() {
  Fixture fx;
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hl2", "9,9,9,1,1,2,2,0,10,10\r\n9,9,8,1,1,2,2,10,10,10\r\n");
  const Outcome before = run_once(dir, nullptr, {});
  EXPECT_EQ(before.status, 0);
  fx.previous_table = dir.read("SHOP/helptext.dbf");
  TempDir full;
  prepare(full, fx);
  const Outcome clean = run_once(full, nullptr, {});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.ending, Ending::kClosed);
  EXPECT_EQ(clean.files.size(), 1u) << "only the help table is left";
  fx.reference = full.read("SHOP/helptext.dbf");
  EXPECT_EQ(fx.reference.size(), 355u + 33u * kRecords);
  return fx;
}

// The file that the failed call was about, as the open-error message names it.
std::string subject_of(const std::string& call) {
  if (call.find("temporar") != std::string::npos) return "SHOP\\temporar.DBF";
  if (call.find("helptext") != std::string::npos) return "SHOP\\helptext.dbf";
  if (call.find("SHOP.hl2") != std::string::npos) return "SHOP.hl2";
  return "";
}

using Tally = std::map<std::string, int>;

// The checks that hold for every run that met its fault.
void check_faulted_run(const Outcome& o, const Fixture& fx, Tally& tally) {
  SCOPED_TRACE("fault: " + o.fired_call + "; row 0: " + o.prompt_row);
  ++tally[ending_name(o.ending)];
  ASSERT_NE(o.ending, Ending::kOther);
  EXPECT_EQ(o.status, o.ending == Ending::kClosed ? 0 : 1);
  for (const std::string& row : o.prompts) {
    const Ending prompt = prompt_of(row);
    EXPECT_NE(prompt, Ending::kOther) << "an unknown prompt: " << row;
    if (prompt == Ending::kRetry && o.failed_calls.size() == 1) {
      // The open that failed is the one the message names.
      EXPECT_EQ(row.find("open error " + subject_of(o.fired_call) + " ("), 22u) << row;
    }
    if (o.prompts.size() > 1 || o.ending != prompt) ++tally[std::string("  of which saw ") + ending_name(prompt)];
  }
  for (const auto& [name, bytes] : o.files) {
    if (!is_table_name(name)) continue;
    const std::string problem = table_problem(bytes);
    if (problem.empty()) continue;
    // Only a failed write, seek or cut of that very file may leave it so;
    // it is counted and written down.
    bool own_write_failed = false;
    for (const std::string& call : o.failed_calls) {
      const bool on_file = call.find(name.substr(5)) != std::string::npos;
      // (A failed lock right after creating a new file leaves it empty.)
      const bool writing = call.rfind("write", 0) == 0 || call.rfind("seek", 0) == 0 ||
                           call.rfind("truncate", 0) == 0 || (call.rfind("flock", 0) == 0 && bytes.empty());
      own_write_failed = own_write_failed || (on_file && writing);
    }
    EXPECT_TRUE(own_write_failed) << name << ": " << problem;
    ++tally["  of which left " + name + ": " + problem];
  }
  const bool has_index = o.files.count("SHOP.hl2") != 0;
  if (!has_index && o.fired_call != "unlink SHOP.hl2") {
    // The index file outlives every incomplete help table: once it is gone,
    // the help table on disk counts every record and holds them all, as a
    // run without a fault leaves it.
    const auto table = o.files.find("SHOP/helptext.dbf");
    const bool complete = table != o.files.end() && table->second == fx.reference;
    EXPECT_TRUE(complete) << "the index file is gone, the help table is not complete: "
                          << (table == o.files.end() ? "none" : table_problem(table->second));
    ++tally["  of which erased the index file, the help table complete"];
  }
  if (o.ending == Ending::kClosed) {
    // Gone on to the end: the help table is complete, the temporaries gone
    // unless erasing that very file failed. (A failed read is never taken
    // as data: it stops the run with "read error"; a table opened after
    // its creation failed starts without the earlier run's records.)
    const bool complete = o.files.count("SHOP/helptext.dbf") != 0 && o.files.at("SHOP/helptext.dbf") == fx.reference;
    EXPECT_TRUE(complete) << "the help table is not complete";
    EXPECT_TRUE(!has_index || o.fired_call == "unlink SHOP.hl2") << "the index file is left";
    // (The erase of temporar.dbf reads the directory to find temporar.DBF.)
    const bool erase_fault =
        o.fired_call == "unlink SHOP/temporar.DBF" || o.fired_call == "opendir SHOP" || o.fired_call == "readdir";
    EXPECT_TRUE(o.files.count("SHOP/temporar.DBF") == 0 || erase_fault) << "the structure table is left";
  } else if (o.ending != Ending::kClosedStatus1) {
    // An end before the import finished keeps the index file, so the run
    // can be repeated.
    EXPECT_TRUE(has_index) << "the index file is gone after a failed run";
  }
  if (o.files.count("SHOP/helptext.dbf") != 0 && o.files.at("SHOP/helptext.dbf") == fx.previous_table) {
    ++tally["  of which kept the previous help table"];
  }
}

struct SweepCase {
  const char* name;
  FaultPlan plan;
  bool answer_yes;  // Y at every prompt, else the key input has ended
};

// The case's name as a test name: its words capitalized and joined.
std::string test_name(const SweepCase& c) {
  std::string out;
  bool word_start = true;
  for (const char* p = c.name; *p != '\0'; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    if (!std::isalnum(ch)) {
      word_start = true;
      continue;
    }
    out += word_start ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
    word_start = false;
  }
  return out + (c.answer_yes ? "AnsweredY" : "");
}

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name << (c.answer_yes ? ", every prompt answered Y" : "");
}

class StageTwoSweep : public testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override { saved_clock_ = platform::set_clock(fixed_date); }
  void TearDown() override { platform::set_clock(saved_clock_); }
  platform::ClockFn saved_clock_ = nullptr;
};

TEST_P(StageTwoSweep, EveryFailureEndsThroughTheDispatchAndLeavesValidTables) {
  const Fixture fx = make_fixture();
  ASSERT_FALSE(HasFailure());
  const bool verbose = std::getenv("TAVREL_SWEEP_VERBOSE") != nullptr;
  Tally tally;
  int cases = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 2000) << "the sweep does not end";
    TempDir dir;
    prepare(dir, fx);
    FaultPlan plan = GetParam().plan;
    plan.fail_at = k;
    const platform::Key y = testing_support::char_key('Y');
    const Outcome o = GetParam().answer_yes ? run_once(dir, &plan, {y, y, y, y, y, y, y, y}) : run_once(dir, &plan, {});
    if (!o.fired) {
      EXPECT_EQ(o.status, 0);
      EXPECT_TRUE(o.files.at("SHOP/helptext.dbf") == fx.reference);
      break;
    }
    ++cases;
    check_faulted_run(o, fx, tally);
    if (verbose)
      std::printf("  k=%d %s -> %s | %s\n", k, o.fired_call.c_str(), ending_name(o.ending), o.prompt_row.c_str());
    if (HasFailure()) break;
  }
  std::printf("[sweep] stage two, %s%s: %d faulted runs\n", GetParam().name,
              GetParam().answer_yes ? ", every prompt answered Y" : "", cases);
  for (const auto& [what, n] : tally) std::printf("[sweep]   %4d %s\n", n, what.c_str());
  EXPECT_GT(cases, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StageTwoSweep,
    testing::Values(
        SweepCase{"EIO on any file call", plan(testing_support::kAllFileCalls, EIO), false},
        SweepCase{"EIO on any file call", plan(testing_support::kAllFileCalls, EIO), true},
        SweepCase{"ENOSPC on a write, disk stays full", plan(testing_support::kWrite, ENOSPC, false, true), false},
        SweepCase{"ENOSPC on a write, once", plan(testing_support::kWrite, ENOSPC), true},
        SweepCase{"short write, once", plan(testing_support::kWrite, ENOSPC, true, false), false},
        SweepCase{"short writes, disk stays full", plan(testing_support::kWrite, ENOSPC, true, true), false},
        SweepCase{"EACCES on an open", plan(testing_support::kOpen, EACCES), false},
        SweepCase{"ENOENT on an open", plan(testing_support::kOpen, ENOENT), true},
        SweepCase{"lock held (EWOULDBLOCK on flock)", plan(testing_support::kLock, EWOULDBLOCK), false},
        SweepCase{"lock held (EWOULDBLOCK on flock)", plan(testing_support::kLock, EWOULDBLOCK), true}),
    [](const testing::TestParamInfo<SweepCase>& info) { return test_name(info.param); });

}  // namespace
