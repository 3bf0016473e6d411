// text_stream_test.cpp - text-mode reading (CR LF, lone CR, byte 26, lines
// across buffer refills, the length limit) and writing (CR LF line ends,
// write and close failures kept and reported at close).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/syscalls.h"
#include "platform/text_stream.h"
#include "support/test_support.h"

namespace {

using platform::LineStatus;
using testing_support::TempDir;

struct ReadCase {
  const char* name;
  std::string_view bytes;
  std::vector<std::string> lines;
};

using namespace std::string_literals;
using namespace std::string_view_literals;

const ReadCase kReadCases[] = {
    {"CrLfAndLf", "a\r\nb\nc\r\n", {"a", "b", "c"}},
    {"LastLineWithoutLineEnd", "a\nb", {"a", "b"}},
    {"EmptyLines", "\n\r\n\n", {"", "", ""}},
    {"LoneCarriageReturnsStay", "a\rb\r\r\n\r", {"a\rb\r", "\r"}},
    {"CtrlZEndsInput", "a\nb\032c\nd\n", {"a", "b"}},
    {"CtrlZAtLineStart", "a\n\x1a\nb\n", {"a"}},
    {"CarriageReturnBeforeCtrlZStays", "a\r\x1a", {"a\r"}},
    {"NulBytesPassThrough", "a\0b\n"sv, {"a\0b"s}},
    {"Nothing", "", {}},
};

std::vector<std::string> read_all(platform::TextReader& reader, std::size_t max_len = 100) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read_line(line, max_len) == LineStatus::kLine) lines.emplace_back(line);
  EXPECT_EQ(reader.read_line(line, max_len), LineStatus::kEnd);  // and it stays ended
  return lines;
}

TEST(TextReader, LinesFromMemoryAndFromFile) {
  for (const ReadCase& c : kReadCases) {
    platform::TextReader memory(c.bytes);
    EXPECT_EQ(read_all(memory), c.lines) << c.name;
    TempDir dir;
    dir.write("in", c.bytes);
    auto opened = platform::open_file(dir.path() + "\\in", platform::OpenMode::kRead);
    ASSERT_TRUE(opened.file.is_open());
    platform::TextReader file(std::move(opened.file));
    EXPECT_EQ(read_all(file), c.lines) << c.name;
  }
}

TEST(TextReader, CrLfSplitAcrossBufferRefill) {
  // The reader's buffer holds 64 KiB: put the CR of a CR LF as its last byte,
  // and a long line across several refills.
  const std::size_t kBuf = 1 << 16;
  std::string bytes(kBuf - 1, 'a');
  bytes += "\r\nb\r";
  bytes += std::string(3 * kBuf, 'c') + "\r\n";
  TempDir dir;
  dir.write("in", bytes);
  auto opened = platform::open_file(dir.path() + "\\in", platform::OpenMode::kRead);
  platform::TextReader reader(std::move(opened.file));
  const auto lines = read_all(reader, 4 * kBuf);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kBuf - 1, 'a'));
  EXPECT_EQ(lines[1], "b\r" + std::string(3 * kBuf, 'c'));
}

// The buffer is searched for NUL bytes once, not per line: the flag must
// still belong to the line just read, also for lines across a refill.
TEST(TextReader, SaysWhichLinesHoldANulByte) {
  const std::size_t kBuf = 1 << 16;
  std::string bytes = "a\0b\nc\n\0\nd\n"s;
  // The x line ends one byte before the buffer's end: y, NUL, z cross it.
  const std::string x_line(kBuf - bytes.size() - 2, 'x');
  bytes += x_line + "\n" + "y\0z\n"s + "w\n";
  const std::vector<std::pair<std::string, bool>> want = {{"a\0b"s, true}, {"c", false},    {"\0"s, true}, {"d", false},
                                                          {x_line, false}, {"y\0z"s, true}, {"w", false}};
  TempDir dir;
  dir.write("in", bytes);
  auto opened = platform::open_file(dir.path() + "\\in", platform::OpenMode::kRead);
  ASSERT_TRUE(opened.file.is_open());
  platform::TextReader file(std::move(opened.file));
  platform::TextReader memory(bytes);
  for (platform::TextReader* reader : {&file, &memory}) {
    std::string_view line;
    for (const auto& [text, has_nul] : want) {
      ASSERT_EQ(reader->read_line(line, kBuf), LineStatus::kLine);
      EXPECT_EQ(line, text);
      EXPECT_EQ(reader->line_has_nul(), has_nul) << text.substr(0, 4);
    }
    EXPECT_EQ(reader->read_line(line, kBuf), LineStatus::kEnd);
  }
}

TEST(TextReader, LengthLimitCountsTheLineWithoutItsLineEnd) {
  std::string_view line;
  platform::TextReader fits("abc\r\nabcd\n");
  EXPECT_EQ(fits.read_line(line, 3), LineStatus::kLine);
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(fits.read_line(line, 3), LineStatus::kTooLong);
  platform::TextReader last("abcd");
  EXPECT_EQ(last.read_line(line, 3), LineStatus::kTooLong);
  // A huge line is refused without being held whole.
  const std::string huge(1 << 20, 'x');
  platform::TextReader big(huge);
  EXPECT_EQ(big.read_line(line, 1999), LineStatus::kTooLong);
  EXPECT_LE(line.size(), 2000u);
}

TEST(TextReader, ReadErrorCountsAsEnd) {
  TempDir dir;
  dir.write("in", "a\nb\n");
  auto opened = platform::open_file(dir.path() + "\\in", platform::OpenMode::kRead);
  platform::syscalls().read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  platform::TextReader reader(std::move(opened.file));
  std::string_view line;
  EXPECT_EQ(reader.read_line(line, 100), LineStatus::kEnd);
  platform::syscalls() = platform::real_syscalls();
}

// Pieces of every size, through write_line_text and room/commit, go out in
// order, and in whole blocks: every write but the last is one block.
TEST(TextWriter, TextAndRoomGoOutInOrderInWholeBlocks) {
  TempDir dir;
  auto opened = platform::open_file(dir.path() + "\\out", platform::OpenMode::kCreateExclusive);
  platform::TextWriter writer(std::move(opened.file));
  static std::vector<std::size_t> writes;
  writes.clear();
  platform::syscalls().write = [](int fd, const void* bytes, std::size_t n) -> ssize_t {
    writes.push_back(n);
    return platform::real_syscalls().write(fd, bytes, n);
  };
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    writer.write_line_text("line\r\n");
    char* const to = writer.room(8);
    std::memcpy(to, "1234", 4);  // less than the room asked for
    writer.commit(4);
    expected += "line\r\n1234";
    if (i % 1000 == 0) {
      const std::string long_text(70000 + i, 'a' + i % 26);  // more than a block at once
      writer.write_line_text(long_text);
      expected += long_text;
    }
  }
  EXPECT_TRUE(writer.close());
  platform::syscalls() = platform::real_syscalls();
  EXPECT_EQ(dir.read("out"), expected);
  ASSERT_GT(writes.size(), 2u);
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], platform::TextWriter::kBlockLen) << i;
  EXPECT_EQ(writes.back(), expected.size() % platform::TextWriter::kBlockLen);
}

#ifndef NDEBUG
TEST(TextWriterDeathTest, CommitBeyondTheRoomIsCaughtInDebugBuilds) {
  std::string sink;
  platform::TextWriter writer(&sink);
  EXPECT_DEATH(
      {
        writer.room(4);
        writer.commit(5);
      },
      "room");
  EXPECT_DEATH(writer.room(platform::TextWriter::kRoomLen + 1), "kRoomLen");
}
#endif

TEST(TextWriter, WriteFailureIsKeptAndReportedAtClose) {
  TempDir dir;
  auto opened = platform::open_file(dir.path() + "\\out", platform::OpenMode::kCreateExclusive);
  platform::TextWriter writer(std::move(opened.file));
  platform::syscalls().write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  writer.write_line_text(std::string(200000, 'x'));  // more than the buffer: a write happens now
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(writer.error(), ENOSPC);
  platform::syscalls() = platform::real_syscalls();
  writer.write_line_text("more");
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(writer.error(), ENOSPC);
}

TEST(TextWriter, ShortWriteAndFailedCloseAreReported) {
  TempDir dir;
  {
    auto opened = platform::open_file(dir.path() + "\\a", platform::OpenMode::kCreateExclusive);
    platform::TextWriter writer(std::move(opened.file));
    writer.write_line_text("abc");
    platform::syscalls().write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    EXPECT_FALSE(writer.close());  // a write that makes no progress is a failure
    platform::syscalls() = platform::real_syscalls();
  }
  {
    auto opened = platform::open_file(dir.path() + "\\b", platform::OpenMode::kCreateExclusive);
    platform::TextWriter writer(std::move(opened.file));
    writer.write_line_text("abc");
    platform::syscalls().close = [](int fd) {
      platform::real_syscalls().close(fd);
      errno = EIO;
      return -1;
    };
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(writer.error(), EIO);
    platform::syscalls() = platform::real_syscalls();
  }
}

}  // namespace
