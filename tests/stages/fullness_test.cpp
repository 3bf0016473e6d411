// fullness_test.cpp - both stages on a real full disk: a tiny tmpfs, mounted
// in a private mount namespace by tools/in_tmpfs, holds the help library
// directory (or the current directory). Stage one must keep the previous
// outputs and report the write error with status 1; stage two must end
// through its prompts with status 1 and leave only valid tables. Skipped
// where this process may not mount.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "stage2/tables.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;

const std::string kInTmpfs = std::string(TOOLS_DIR) + "/in_tmpfs";
constexpr int kCannotMount = 125;

// A help source of n records, each with the given text lines.
std::string help_source(int n, const std::vector<std::string>& text) {
  std::string s = "* many records\r\n";
  for (int i = 0; i < n; ++i) {
    s += "1," + std::to_string(i / 100) + "," + std::to_string(i % 100) + " key\r\n5,10,4,40\r\n";
    for (const std::string& line : text) s += line + "\r\n";
    s += "\x01\r\n";
  }
  return s;
}

std::uint32_t le(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// "" when the bytes are a whole table: version 3, a header that ends with
// its terminator, and exactly the records that the header counts, followed
// by the end-of-file marker and nothing else. Otherwise what is wrong.
std::string table_fault(std::string_view file) {
  if (file.size() < 35) return "shorter than a table header (" + std::to_string(file.size()) + " bytes)";
  if (file[0] != 0x03) return "version byte is not 3";
  const std::uint32_t records = le(file, 4, 4);
  const std::uint32_t header_len = le(file, 8, 2);
  const std::uint32_t record_len = le(file, 10, 2);
  if (header_len < 34 || (header_len - 34) % 32 != 0 || header_len > file.size()) return "bad header length";
  if (file[header_len - 2] != 0x0D) return "no header terminator";
  const std::uint64_t expected = header_len + static_cast<std::uint64_t>(records) * record_len + 1;
  if (file.size() != expected) {
    return "header counts " + std::to_string(records) + " records, so " + std::to_string(expected) +
           " bytes, but the file has " + std::to_string(file.size());
  }
  if (file.back() != 0x1A) return "no end-of-file marker";
  for (std::uint32_t r = 0; r < records; ++r) {
    const char flag = file[header_len + r * record_len];
    if (flag != ' ' && flag != '*') return "record " + std::to_string(r + 1) + " has no deletion flag";
  }
  return "";
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("work/SHOP");
    dir_.make_dir("seed");
    dir_.make_dir("after");
  }

  // Runs `program` in work/ with a tmpfs of size_kb on `mounted` (relative to
  // the temp dir), seeded from seed/; its contents afterwards land in after/.
  RunResult run_on_tmpfs(int size_kb, const std::string& mounted, const std::string& program,
                         std::map<std::string, std::string> env) {
    const std::string stage_two = TAVRELH2_PATH;
    env["PATH"] = stage_two.substr(0, stage_two.rfind('/'));
    RunResult r = testing_support::run(
        kInTmpfs, "in_tmpfs",
        {std::to_string(size_kb), dir_.at(mounted), dir_.at("seed"), dir_.at("after"), program, "SHOP"},
        {.cwd = dir_.at("work"), .env = env, .input = "", .timeout_seconds = 60});
    if (r.status == kCannotMount) skipped_ = "mounting a tmpfs is not allowed here: " + r.err;
    return r;
  }

  TempDir dir_;
  std::string skipped_;
};

const std::string kPreviousStore = std::string(6000, 'p') + "\r\n";
const std::string kPreviousIndex = "9,9,9,1,1,2,2,0,6000,6000\r\n";
const std::string kPreviousTable = "not touched by stage one";

struct StageOneCase {
  const char* name;
  const char* mounted;      // what lies on the tmpfs
  const char* failed_path;  // the path the message names
};

void PrintTo(const StageOneCase& c, std::ostream* os) { *os << c.name; }

class StageOneFullDisk : public FullDisk, public ::testing::WithParamInterface<StageOneCase> {};

// The new text store or index file does not fit: the previous ones stay
// byte for byte, no temporary is left, stage two never starts.
TEST_P(StageOneFullDisk, KeepsThePreviousOutputsAndReportsTheWriteError) {
  const StageOneCase& c = GetParam();
  const std::string text(900, 't');
  const std::string source = help_source(400, {text, text});  // ~720 KB of text, ~10 KB of index
  std::map<std::string, std::string> env;
  std::string store_in, index_in;
  if (std::string(c.mounted) == "work/SHOP") {
    // The help library directory is the tmpfs; the index file lies outside.
    dir_.write("seed/helptext.txt", kPreviousStore);
    dir_.write("seed/helptext.dbf", kPreviousTable);
    dir_.write("work/SHOP.hlp", source);
    dir_.write("work/SHOP.hl2", kPreviousIndex);
    store_in = "after/helptext.txt";
    index_in = "work/SHOP.hl2";
  } else {
    // The current directory is the tmpfs; the library lies outside.
    dir_.make_dir("lib");
    dir_.write("lib/helptext.txt", kPreviousStore);
    dir_.write("seed/SHOP.hlp", help_source(3000, {}));  // no text, ~90 KB of index
    dir_.write("seed/SHOP.hl2", kPreviousIndex);
    env["TVL_L"] = dir_.at("lib");
    store_in = "lib/helptext.txt";
    index_in = "after/SHOP.hl2";
  }
  const RunResult r = run_on_tmpfs(c.mounted == std::string("work") ? 96 : 64, c.mounted, TAVRELH1_PATH, env);
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;

  EXPECT_EQ(r.status, 1) << r.err;
  const std::string failed = c.failed_path;
  EXPECT_NE(r.err.find("\r\nwrite error on file '" + failed + "'\r\n\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("have been created"), std::string::npos) << "stage two ran: " << r.out;
  EXPECT_EQ(dir_.read(store_in), kPreviousStore);
  EXPECT_EQ(dir_.read(index_in), kPreviousIndex);
  if (std::string(c.mounted) == "work/SHOP") {
    EXPECT_EQ(dir_.list("after"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
    EXPECT_EQ(dir_.read("after/helptext.dbf"), kPreviousTable);
  } else {
    EXPECT_EQ(dir_.list("after"), (std::vector<std::string>{"SHOP.hl2", "SHOP.hlp"}));
    EXPECT_EQ(dir_.list("lib"), (std::vector<std::string>{"helptext.txt"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StageOneFullDisk,
                         ::testing::Values(StageOneCase{"TextStore", "work/SHOP", "SHOP\\helptext.txt"},
                                           StageOneCase{"IndexFile", "work", "SHOP.hl2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stage one fits (texts are empty, so the text store is empty), the help
// table does not: the disk-full prompt, answered by the ended input with
// "no", ends the run with status 1; the help table left is whole and the
// index file stays for another try.
TEST_F(FullDisk, StageTwoEndsAtTheDiskFullPromptAndLeavesAValidHelpTable) {
  dir_.write("work/SHOP.hlp", help_source(3000, {}));  // a help table of ~99 KB
  const RunResult r = run_on_tmpfs(48, "work/SHOP", TAVRELH1_PATH, {});
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;

  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("proc TAVRELH2, disk full"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Continue?"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("have been created"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.list("after"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir_.read("after/helptext.txt"), "");
  const std::string table = dir_.read("after/helptext.dbf");
  EXPECT_EQ(table_fault(table), "");
  EXPECT_LT(le(table, 4, 4), 3000u);
  EXPECT_TRUE(dir_.exists("work/SHOP.hl2"));
}

// No room at all: the structure table is created but its header cannot be
// written, so it is no table, and the first row finds none: "database
// required", status 1. What is left of it is an empty file, never a table
// with a header that lies.
TEST_F(FullDisk, StageTwoOnAFullDiskStopsAtDatabaseRequired) {
  dir_.write("seed/filler", std::string(16 * 1024, 'f'));
  dir_.write("work/SHOP.hlp", help_source(3, {}));
  const RunResult r = run_on_tmpfs(16, "work/SHOP", TAVRELH1_PATH, {});
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;

  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Proc TAVRELH2 line 0, database required"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.list("after"), (std::vector<std::string>{"filler", "helptext.txt", "temporar.DBF"}));
  EXPECT_EQ(dir_.read("after/temporar.DBF"), "");
  EXPECT_TRUE(dir_.exists("work/SHOP.hl2"));
}

// The same full disk in-process, where mounting is not allowed as well: a
// file system that has room for kRoom bytes per file, modelled in the call
// table. A write past that stores what fits and then fails with ENOSPC;
// writes inside the bytes a file holds always succeed, as on a full disk.
constexpr off_t kRoom = 20000;

ssize_t write_with_room(int fd, const void* buf, std::size_t len) {
  struct stat st;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || at < 0) return platform::real_syscalls().write(fd, buf, len);
  const off_t limit = std::max<off_t>(st.st_size, kRoom);
  if (at >= limit) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t fits = std::min<std::size_t>(len, static_cast<std::size_t>(limit - at));
  return platform::real_syscalls().write(fd, buf, fits);
}

TEST(FullDiskInProcess, AHelpTableClosedOnAFullDiskCountsOnlyItsWholeRecords) {
  TempDir dir;
  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  failures.tables = &tables;
  table_test::build_help_table(tables, dir.path());
  platform::syscalls().write = write_with_room;
  for (int i = 0; i < 3000; ++i) {
    tables.append_blank();
    tables.set_value("Viewset", "1");
  }
  const bool closed = tables.close_all();
  platform::syscalls() = platform::real_syscalls();

  EXPECT_FALSE(closed);
  EXPECT_GE(failures.disk_full_calls, 1);
  const std::string table = dir.read("helptext.dbf");
  EXPECT_EQ(table_fault(table), "");
  EXPECT_EQ(le(table, 4, 4), (kRoom - 354 - 1) / 33);
}

}  // namespace
