// console_stream_test.cpp - the console without a terminal: row-0 texts as
// lines of their own on standard output, other text byte for byte, and an
// ended key input that answers N / no without waiting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>

#include "platform/console.h"
#include "support/case_names.h"
#include "support/test_support.h"

namespace {

using testing_support::run;
using testing_support::RunOptions;

const std::string kDemo = std::string(TOOLS_DIR) + "/prompt_demo";

std::string padded(std::string text, std::size_t col, std::string_view more) {
  text.resize(col, ' ');
  return text + std::string(more);
}

const std::string kRetryLine =
    padded("Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (3)", 65, "Retry? (Y/N)") + "\r\n";

struct StreamRun {
  const char* name;
  const char* scenario;
  std::string input;
  int status;
  std::string out;
};

void PrintTo(const StreamRun& c, std::ostream* os) { *os << c.name; }

class StreamDemo : public ::testing::TestWithParam<StreamRun> {};

TEST_P(StreamDemo, OutputAndStatus) {
  const StreamRun& c = GetParam();
  RunOptions options;
  options.input = c.input;
  options.timeout_seconds = 20;
  const auto start = std::chrono::steady_clock::now();
  const auto result = run(kDemo, "prompt_demo", {c.scenario}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out) << testing_support::hex(result.out);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Stream, StreamDemo,
    ::testing::Values(StreamRun{"RetryEndedInputIsN", "retry", "", 1, kRetryLine},
                      StreamRun{"RetryOtherKeysThenY", "retry", "x\x1b[A\r y", 0, kRetryLine + "\r\nrepeated"},
                      StreamRun{"RetryN", "retry", "ny", 1, kRetryLine},
                      StreamRun{"ContinueEndedInputIsNo", "continue", "", 0,
                                "mark" + padded("proc TAVRELH2, disk full", 61, "  Continue?") + "\r\n+no"},
                      StreamRun{"ContinueT", "continue", "t", 0,
                                "mark" + padded("proc TAVRELH2, disk full", 61, "  Continue?") + "\r\n+yes"},
                      StreamRun{"FatalStop", "internal", "", 1,
                                padded("proc TAVRELH2, internal error 16", 61, "  Continue?") + "\r\n"},
                      StreamRun{"NotEnoughMemory", "memory", "", 1, "Not enough memory\r\n"}),
    testing_support::CaseName());

// The stream face on a pipe, read back once the console is gone.
struct StreamFace : ::testing::Test {
  int out[2] = {-1, -1};
  int in = -1;
  StreamFace() {
    EXPECT_EQ(::pipe(out), 0);
    in = ::open("/dev/null", O_RDONLY);
  }
  ~StreamFace() override {
    ::close(out[0]);
    ::close(in);
  }
  std::string output() {
    ::close(out[1]);
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }
};

TEST_F(StreamFace, MessagesAtTheCursorComeOutByteForByte) {
  {
    auto console = platform::open_stream_console(in, out[1]);
    console->write("\r\nThis program should be called only by tavrelh1.exe.");
  }
  EXPECT_EQ(output(), "\r\nThis program should be called only by tavrelh1.exe.");
}

TEST_F(StreamFace, Row0TextWrappingOntoRow1IsOneLineWrittenAtTheEnd) {
  const std::string text(100, 'x');
  {
    auto console = platform::open_stream_console(in, out[1]);
    console->move_to(0, 0);
    console->blank_row(0);
    console->write(text);
  }
  EXPECT_EQ(output(), text + "\r\n");
}

TEST_F(StreamFace, ALineFeedEndsTheRow0LineAndThenPassesThrough) {
  {
    auto console = platform::open_stream_console(in, out[1]);
    console->move_to(0, 0);
    console->write("Proc X");
    console->write("\r\nok");
  }
  EXPECT_EQ(output(), "Proc X\r\n\r\nok");
}

TEST_F(StreamFace, EndedInputNeverWaits) {
  auto console = platform::open_stream_console(in, out[1]);
  EXPECT_EQ(console->read_key().kind, platform::KeyKind::kEnded);
  EXPECT_EQ(console->read_key().kind, platform::KeyKind::kEnded);
  console.reset();
  EXPECT_EQ(output(), "");
}

}  // namespace
