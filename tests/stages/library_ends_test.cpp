// library_ends_test.cpp - ends of a run that come from outside, end to end
// with the built programs: standard output a pipe that its reader closes
// early, a file size limit, SIGTERM and SIGHUP while stage two reads an index
// file that never ends or a FIFO whose writer stalls, waits at a prompt or
// for the library lock. Every such end leaves a library that running the
// stages again rebuilds, and none hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/library_runs.h"
#include "support/process_state.h"
#include "support/spawn_support.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using library_runs::help_source;
using library_runs::Launch;
using library_runs::launch;
using library_runs::stage_env;
using library_runs::wait_status;
using testing_support::TempDir;

constexpr std::size_t kHelpTableHeader = 354;
constexpr std::size_t kRecordLen = 33;

// The records that a help table's header counts.
std::uint32_t counted(const std::string& table) { return table.size() < 8 ? 0 : table_test::le32(table, 4); }

// Reads from fd until a line feed has come; what was read.
std::string read_first_line(int fd) {
  std::string got;
  char c;
  while (got.find('\n') == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
  return got;
}

// `tavrelh1 SHOP | head -n 1`: the reader of standard output takes the first
// line and goes. The help source is a FIFO, so that stage two writes its
// closing message only after the pipe has closed. The message is lost; the
// run goes on: a complete help table, the index file erased, status 0.
TEST(ClosedOutput, APipeClosedAfterTheFirstLineStopsNothing) {
  TempDir dir;
  dir.make_dir("SHOP");
  ASSERT_EQ(::mkfifo(dir.at("SHOP.hlp").c_str(), 0644), 0);
  const int source = ::open(dir.at("SHOP.hlp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(source, 0);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);

  spawn_support::write_all(source, help_source(500));  // fits in the FIFO

  Launch l{{TAVRELH1_PATH, "SHOP"}, dir.path()};
  l.out = out[1];
  l.err = library_runs::output_file(dir, "err");
  const pid_t pid = launch(l);
  ::close(out[1]);
  ::close(l.err);
  EXPECT_EQ(read_first_line(out[0]), "\r\n");
  ::close(out[0]);
  // Stage one has the FIFO open once it says what it creates; the help
  // source ends when this last writer goes.
  ASSERT_TRUE(spawn_support::wait_until([&] { return dir.read("err").find("Creating") != std::string::npos; }));
  ::close(source);

  EXPECT_EQ(wait_status(pid), 0);
  const std::string table = dir.read("SHOP/helptext.dbf");
  EXPECT_EQ(counted(table), 500u);
  EXPECT_EQ(table.size(), kHelpTableHeader + 500 * kRecordLen + 1);
  EXPECT_FALSE(dir.exists("SHOP.hl2"));
}

// A file size limit (RLIMIT_FSIZE) is a disk that is full for that file: a
// write past it fails instead of ending the program by SIGXFSZ. Stage one:
// the text store does not fit; the write error, status 1, the previous
// outputs kept and no temporary left. Stage two: the text store is empty and
// the index file fits, the help table does not; the disk-full prompt,
// answered "no" by the ended key input, status 1, the index file kept.
TEST(FileSizeLimit, AFileThatMayGrowNoFurtherIsAFailedWrite) {
  constexpr rlim_t kLimit = 30 * 1024;
  struct Case {
    int text_lines;
    const char* err;  // what stage one writes on standard error after "Creating"
    const char* out;  // what the console shows, in part
  };
  const Case cases[] = {
      {20, "\r\nwrite error on file 'SHOP\\helptext.txt'\r\n\r\n", ""},
      {0, "", "proc TAVRELH2, disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_lines);
    TempDir dir;
    dir.make_dir("SHOP");
    dir.write("SHOP.hlp", help_source(1000, c.text_lines));
    dir.write("SHOP/helptext.txt", "previous text store");
    dir.write("SHOP.hl2", "previous index file");
    Launch l{{TAVRELH1_PATH, "SHOP"}, dir.path()};
    l.out = library_runs::output_file(dir, "out");
    l.err = library_runs::output_file(dir, "err");
    l.file_size_limit = kLimit;
    const pid_t pid = launch(l);
    ::close(l.out);
    ::close(l.err);
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_EQ(dir.read("err"), "\r\nCreating Help Texts for Application SHOP\r\n" + std::string(c.err));
    EXPECT_NE(dir.read("out").find(c.out), std::string::npos) << dir.read("out");
    EXPECT_TRUE(dir.exists("SHOP.hl2"));
    if (c.text_lines > 0) {
      EXPECT_EQ(dir.read("SHOP/helptext.txt"), "previous text store");
      EXPECT_EQ(dir.read("SHOP.hl2"), "previous index file");
      EXPECT_EQ(dir.list("SHOP"), std::vector<std::string>{"helptext.txt"});
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp", "err", "out"}));
    } else {
      EXPECT_EQ(dir.read("SHOP/helptext.txt"), "");
      EXPECT_LE(dir.read("SHOP/helptext.dbf").size(), kLimit);
    }
  }
}

// The disk fills while the last records go out, at the end of the import
// (a tiny tmpfs, tools/in_tmpfs, holds the help library): the records are
// written before anything is erased, so the disk-full prompt comes, is
// answered "no" by the ended key input, and the index file stays for
// another run. The help table left is whole and counts what it holds.
TEST(FullDisk, AtTheEndOfTheImportThePromptComesAndTheIndexFileStays) {
  constexpr int kRecords = 2600;  // 354 + 2600 * 33 bytes: the last 20 KB go out at the end
  TempDir dir;
  dir.make_dir("work/SHOP");
  dir.make_dir("seed");
  dir.make_dir("after");
  dir.write("work/SHOP.hlp", help_source(kRecords, 0));  // empty texts: the text store is empty
  const testing_support::RunResult r =
      testing_support::run(std::string(TOOLS_DIR) + "/in_tmpfs", "in_tmpfs",
                           {"72", dir.at("work/SHOP"), dir.at("seed"), dir.at("after"), TAVRELH1_PATH, "SHOP"},
                           {.cwd = dir.at("work"), .env = stage_env(), .input = "", .timeout_seconds = 60});
  if (r.status == 125) GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << r.err;

  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("proc TAVRELH2, disk full"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("have been created"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.exists("work/SHOP.hl2")) << "the index file is gone";
  EXPECT_EQ(dir.list("after"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  const std::string table = dir.read("after/helptext.dbf");
  const std::uint32_t records = counted(table);
  EXPECT_LT(records, static_cast<std::uint32_t>(kRecords));
  EXPECT_EQ(table.size(), kHelpTableHeader + records * kRecordLen + 1);
  EXPECT_EQ(table.back(), '\x1a');
}

// ==== SIGTERM and SIGHUP end stage two wherever it waits ====

// Where stage two is when the signal comes.
enum class Where { kDevZero, kSparseFile, kStalledFifo, kFifoWithoutWriter, kRetryPrompt, kLockWait };

struct EndCase {
  const char* name;
  Where where;
  int sig;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

constexpr int kStalledLines = 10;

std::string index_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "1," + std::to_string(i) + ",3,5,10,8,39,0,31,17\r\n";
  return s;
}

// True when process `pid` has `path` open.
bool holds_open(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    if (std::filesystem::read_symlink(entry.path(), ec) == std::filesystem::path(path)) return true;
  }
  return false;
}

class SignalEndsTheWait : public ::testing::TestWithParam<EndCase> {};

// Stage two alone, for SHOP, with the console on standard output and the
// keys on a pipe that stays open. Once it is where the case puts it, the
// signal ends the run within a second with status 1, the index file kept;
// a help table left is whole and counts the records it holds.
TEST_P(SignalEndsTheWait, WithinASecondThroughTheQuitStep) {
  const EndCase& c = GetParam();
  TempDir dir;
  dir.make_dir("SHOP");
  int fifo = -1;
  spawn_support::Child holder;
  switch (c.where) {
    case Where::kDevZero:
      ASSERT_EQ(::symlink("/dev/zero", dir.at("SHOP.hl2").c_str()), 0);
      break;
    case Where::kSparseFile: {
      const int fd = ::open(dir.at("SHOP.hl2").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);  // 64 GiB of NULs, none on disk
      ::close(fd);
      break;
    }
    case Where::kStalledFifo:
      ASSERT_EQ(::mkfifo(dir.at("SHOP.hl2").c_str(), 0644), 0);
      fifo = ::open(dir.at("SHOP.hl2").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      spawn_support::write_all(fifo, index_lines(kStalledLines) + "1,2");  // then the writer stalls
      break;
    case Where::kFifoWithoutWriter:  // its open waits for a writer
      ASSERT_EQ(::mkfifo(dir.at("SHOP.hl2").c_str(), 0644), 0);
      break;
    case Where::kRetryPrompt:
      dir.write("SHOP.hl2", index_lines(3));
      ::rmdir(dir.at("SHOP").c_str());  // the structure table's open fails: the Retry prompt
      break;
    case Where::kLockWait:
      dir.write("SHOP.hl2", index_lines(3));
      dir.write("SHOP/helptext.dbf", "the other run's help table");
      spawn_support::start(holder, {std::string(TOOLS_DIR) + "/library_locker", dir.at("SHOP")}, dir.path(),
                           dir.at("holder.out"), false);
      ASSERT_TRUE(
          spawn_support::wait_until([&] { return dir.exists("holder.out") && dir.read("holder.out") == "held\n"; }));
      break;
  }
  int keys[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  Launch l{{TAVRELH2_PATH, "SHOP"}, dir.path()};
  l.in = keys[0];
  l.out = library_runs::output_file(dir, "out");
  const pid_t pid = launch(l);
  ::close(keys[0]);
  ::close(l.out);

  const auto there = [&] {
    const std::string out = dir.read("out");
    switch (c.where) {
      case Where::kRetryPrompt:
        return out.find("Retry? (Y/N)") != std::string::npos;
      case Where::kLockWait:
        return out == "\r\nwaiting for another run on help library 'SHOP'\r\n";
      case Where::kFifoWithoutWriter:  // the lock is taken: the open waits
        return holds_open(pid, std::filesystem::canonical(dir.at("SHOP")).string());
      default:  // the import has begun: the structure table is erased
        return dir.exists("SHOP/helptext.dbf") && !dir.exists("SHOP/temporar.DBF");
    }
  };
  ASSERT_TRUE(spawn_support::wait_until(there)) << dir.read("out");
  // ... and in the wait itself: blocked in it, or, reading an index file
  // without end, a megabyte further into it.
  const std::int64_t read_there = process_state::bytes_read(pid);
  const auto waiting = [&] {
    switch (c.where) {
      case Where::kDevZero:
      case Where::kSparseFile:
        return process_state::bytes_read(pid) > read_there + (1 << 20);
      case Where::kStalledFifo:
        return process_state::waits_for_input(pid);
      case Where::kFifoWithoutWriter:
        return process_state::waits_in_open(pid);
      case Where::kRetryPrompt:
        return process_state::waits_for_input_untimed(pid);
      case Where::kLockWait:
        return process_state::waits_in_pause(pid);
    }
    return false;
  };
  ASSERT_TRUE(spawn_support::wait_until(waiting)) << dir.read("out");
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, c.sig), 0);
  EXPECT_EQ(wait_status(pid, 1000), 1) << "not ended within a second";
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(took, std::chrono::seconds(1));
  std::printf("[library] %s: ended %lld ms after the signal\n", c.name,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  ::close(keys[1]);
  if (fifo >= 0) ::close(fifo);

  EXPECT_EQ(dir.read("out").find("have been created"), std::string::npos);
  if (c.where != Where::kRetryPrompt) {
    EXPECT_EQ(dir.read("out").find("open error"), std::string::npos) << "the signal was shown as a failed open";
  }
  EXPECT_TRUE(dir.exists("SHOP.hl2")) << "the index file is gone";
  if (c.where == Where::kFifoWithoutWriter) {
    EXPECT_EQ(dir.list("SHOP"), std::vector<std::string>{});
  } else if (c.where == Where::kLockWait) {
    EXPECT_EQ(dir.list("SHOP"), std::vector<std::string>{"helptext.dbf"});
    EXPECT_EQ(dir.read("SHOP/helptext.dbf"), "the other run's help table");
  } else if (c.where != Where::kRetryPrompt) {
    const std::string table = dir.read("SHOP/helptext.dbf");
    const std::uint32_t records = counted(table);
    EXPECT_EQ(records, c.where == Where::kStalledFifo ? static_cast<std::uint32_t>(kStalledLines) : 0u);
    EXPECT_EQ(table.size(), kHelpTableHeader + records * kRecordLen + 1);
    EXPECT_EQ(table.back(), '\x1a');
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, SignalEndsTheWait,
                         ::testing::Values(EndCase{"DevZeroAsTheIndexFile", Where::kDevZero, SIGTERM},
                                           EndCase{"ASparseIndexFileOf64GiB", Where::kSparseFile, SIGTERM},
                                           EndCase{"AFifoWhoseWriterStalls", Where::kStalledFifo, SIGTERM},
                                           EndCase{"AFifoWhoseWriterStallsSighup", Where::kStalledFifo, SIGHUP},
                                           EndCase{"AFifoWithoutAWriter", Where::kFifoWithoutWriter, SIGTERM},
                                           EndCase{"AtTheRetryPrompt", Where::kRetryPrompt, SIGTERM},
                                           EndCase{"WaitingForTheLibraryLock", Where::kLockWait, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
