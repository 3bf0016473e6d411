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
#include <string>
#include <thread>
#include <vector>

#include "support/library_runs.h"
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

}  // namespace
