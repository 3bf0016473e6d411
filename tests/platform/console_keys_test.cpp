// console_keys_test.cpp - key decoding from terminal bytes, and the key
// reader over a pipe: type-ahead in order, a lone ESC, an ended input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <ostream>
#include <string>

#include "platform/keys.h"
#include "support/case_names.h"

namespace {

using platform::Key;
using platform::KeyKind;

struct DecodeCase {
  const char* name;
  std::string bytes;
  bool complete;
  std::size_t len;  // 0: waits for more bytes
  KeyKind kind;
  char ch;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, FirstKey) {
  const DecodeCase& c = GetParam();
  Key key;
  EXPECT_EQ(platform::decode_key(c.bytes, c.complete, key), c.len);
  if (c.len == 0) return;
  EXPECT_EQ(key.kind, c.kind);
  if (c.kind == KeyKind::kChar) {
    EXPECT_EQ(key.ch, c.ch);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, Decode,
                         ::testing::Values(DecodeCase{"UpperY", "Yn", false, 1, KeyKind::kChar, 'Y'},
                                           DecodeCase{"LowerT", "t", false, 1, KeyKind::kChar, 't'},
                                           DecodeCase{"CarriageReturn", "\r", false, 1, KeyKind::kEnter, 0},
                                           DecodeCase{"LineFeed", "\n", false, 1, KeyKind::kEnter, 0},
                                           DecodeCase{"CtrlC", "\x03", false, 1, KeyKind::kCtrlC, 0},
                                           DecodeCase{"CtrlS", "\x13", false, 1, KeyKind::kCtrlS, 0},
                                           DecodeCase{"OtherControlByte", std::string(1, '\0'), false, 1,
                                                      KeyKind::kChar, '\0'},
                                           DecodeCase{"AltLowerC", "\033cy", false, 2, KeyKind::kAltC, 0},
                                           DecodeCase{"AltUpperC", "\033C", false, 2, KeyKind::kAltC, 0},
                                           DecodeCase{"AltOtherLetter", "\x1bx", false, 2, KeyKind::kOther, 0},
                                           DecodeCase{"CursorUp", "\x1b[Ay", false, 3, KeyKind::kOther, 0},
                                           DecodeCase{"F5", "\x1b[15~", false, 5, KeyKind::kOther, 0},
                                           DecodeCase{"ShiftF5", "\x1b[15;2~n", false, 7, KeyKind::kOther, 0},
                                           DecodeCase{"F1ByLinuxConsole", "\x1b[[A", false, 4, KeyKind::kOther, 0},
                                           DecodeCase{"F1BySs3", "\x1bOP", false, 3, KeyKind::kOther, 0},
                                           DecodeCase{"LoneEscWaits", "\x1b", false, 0, KeyKind::kEsc, 0},
                                           DecodeCase{"LoneEscOnTimeout", "\x1b", true, 1, KeyKind::kEsc, 0},
                                           DecodeCase{"EscEsc", "\x1b\x1b", false, 1, KeyKind::kEsc, 0},
                                           DecodeCase{"UnfinishedCsiWaits", "\x1b[1", false, 0, KeyKind::kOther, 0},
                                           DecodeCase{"UnfinishedCsiIsOneKey", "\x1b[1", true, 3, KeyKind::kOther, 0},
                                           DecodeCase{"Empty", "", true, 0, KeyKind::kEnded, 0}),
                         testing_support::CaseName());

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    ::close(fds[1]);
    fds[1] = -1;
  }
};

TEST(KeyReader, TypeAheadComesInOrderWithOneKeyPerSequence) {
  Pipe pipe;
  pipe.send("a\x1b[A\033cY\x1b");
  platform::KeyReader reader(pipe.fds[0]);
  std::deque<Key> keys;
  reader.fetch(keys);
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_TRUE(keys[0].is('a'));
  EXPECT_EQ(keys[1].kind, KeyKind::kOther);
  EXPECT_EQ(keys[2].kind, KeyKind::kAltC);
  EXPECT_TRUE(keys[3].is('Y'));
  EXPECT_EQ(keys[4].kind, KeyKind::kEsc);  // nothing followed it in time
}

TEST(KeyReader, FetchDoesNotWait) {
  Pipe pipe;
  platform::KeyReader reader(pipe.fds[0]);
  std::deque<Key> keys;
  const auto start = std::chrono::steady_clock::now();
  reader.fetch(keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(KeyReader, EndedInputAnswersEveryWait) {
  Pipe pipe;
  pipe.send("y");
  pipe.close_writer();
  platform::KeyReader reader(pipe.fds[0]);
  EXPECT_TRUE(reader.wait().is('y'));
  EXPECT_EQ(reader.wait().kind, KeyKind::kEnded);
  EXPECT_EQ(reader.wait().kind, KeyKind::kEnded);
}

TEST(KeyReader, EscBeforeTheEndIsALoneEsc) {
  Pipe pipe;
  pipe.send("\x1b");
  pipe.close_writer();
  platform::KeyReader reader(pipe.fds[0]);
  EXPECT_EQ(reader.wait().kind, KeyKind::kEsc);
  EXPECT_EQ(reader.wait().kind, KeyKind::kEnded);
}

// ---- The terminal's answer to "where is the cursor" ----

TEST(CursorReport, IsFoundWholeAmongOtherBytes) {
  std::size_t len = 0;
  platform::CursorReport report;
  EXPECT_EQ(platform::find_cursor_report("ab\x1b[A\x1b[12;34Rc", len, report), 5u);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(report.row, 12);
  EXPECT_EQ(report.col, 34);
  for (const char* no : {"", "\x1b[12;34", "\x1b[12R", "\x1b[;3R", "\x1b[1;R", "\03312;3R", "\x1b[12345;1R"}) {
    EXPECT_EQ(platform::find_cursor_report(no, len, report), std::string_view::npos) << testing::PrintToString(no);
  }
}

// Keys typed before the answer came, and after it, stay as keys in order.
TEST(KeyReader, CursorReportLeavesTheKeysAroundIt) {
  Pipe pipe;
  pipe.send("y\x1b[6;4Rn");
  platform::KeyReader reader(pipe.fds[0]);
  const auto report = reader.cursor_report(2000);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->row, 6);
  EXPECT_EQ(report->col, 4);
  std::deque<Key> keys;
  reader.fetch(keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[0].is('y'));
  EXPECT_TRUE(keys[1].is('n'));
}

// An answer that comes after the wait is not a key: it is dropped when it
// comes, and the keys after it are read as typed.
TEST(KeyReader, ALateCursorReportIsDroppedNotTakenAsAKey) {
  Pipe pipe;
  platform::KeyReader reader(pipe.fds[0]);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader.cursor_report(100).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  pipe.send("\x1b[6;4Rt\x1b[6;4R");
  EXPECT_TRUE(reader.wait().is('t'));
  EXPECT_EQ(reader.wait().kind, KeyKind::kOther);  // a second one is a key again
}

}  // namespace
