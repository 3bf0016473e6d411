// library_lock_test.cpp - the help library lock of the platform layer: one
// holder at a time, the others wait (and say so once) until it lets go or
// their stop says to give up; the lock is handed on across execv and taken
// over by the new program; a descriptor of the directory that holds no lock
// is not taken for it; a directory that is not there is not locked. The
// other holder is tools/library_locker, a process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/library_lock.h"
#include "platform/syscalls.h"
#include "support/process_state.h"
#include "support/spawn_support.h"
#include "support/test_support.h"

namespace {

using platform::LibraryLock;
using spawn_support::Child;
using spawn_support::Clock;
using spawn_support::start;
using spawn_support::wait_exit;
using spawn_support::wait_until;
using testing_support::TempDir;

const std::string kLocker = std::string(TOOLS_DIR) + "/library_locker";

// Waits for the lock as a second run would, for at most `patience_ms`, or
// until its stop has been asked `n` times; counts how often it was told
// that another run holds the lock, and how often it asked its stop.
struct Taker {
  int waits = 0;
  int asked = 0;
  LibraryLock take(const std::string& dir, int patience_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
    LibraryLock::Wait wait;
    wait.on_wait = [this] { ++waits; };
    wait.stop = [deadline] { return Clock::now() > deadline; };
    return LibraryLock::take(dir, wait);
  }
  LibraryLock take_until_asked(const std::string& dir, int n) {
    LibraryLock::Wait wait;
    wait.on_wait = [this] { ++waits; };
    wait.stop = [this, n] { return ++asked == n; };
    return LibraryLock::take(dir, wait);
  }
};

// The library "lib" of the temp dir, held by this process.
LibraryLock hold_lib(const TempDir& dir) {
  dir.make_dir("lib");
  return Taker().take(dir.at("lib"), 0);
}

// The locker's output file holds `text`.
bool says(const TempDir& dir, const std::string& out, const std::string& text) {
  return wait_until([&] { return dir.exists(out) && dir.read(out) == text; }, 5000);
}

TEST(LibraryLock, ADirectoryThatIsNotThereIsNotLocked) {
  TempDir dir;
  dir.write("file", "");
  Taker taker;
  EXPECT_EQ(taker.take(dir.at("missing"), 0).state(), LibraryLock::State::kNoDirectory);
  EXPECT_EQ(taker.take(dir.at("missing/below"), 0).state(), LibraryLock::State::kNoDirectory);
  EXPECT_EQ(taker.take(dir.at("file"), 0).state(), LibraryLock::State::kNoDirectory);
  EXPECT_EQ(taker.waits, 0);
}

// Another process holds the library (named in other case: the name lookup
// finds the same directory): the taker is told once and waits; given up, it
// holds nothing. Once the other lets go, the lock is taken at once.
TEST(LibraryLock, ASecondRunWaitsUntilTheFirstLetsGo) {
  TempDir dir;
  dir.make_dir("SHOP");
  Child holder;
  start(holder, {kLocker, dir.at("SHOP")}, dir.path(), dir.at("holder.out"), false);
  ASSERT_TRUE(says(dir, "holder.out", "held\n"));

  Taker taker;
  EXPECT_EQ(taker.take_until_asked(dir.at("shop"), 10).state(), LibraryLock::State::kStopped);
  EXPECT_EQ(taker.asked, 10) << "the wait did not go on until its stop said so";
  EXPECT_EQ(taker.waits, 1);

  ::close(holder.input);  // standard input ends: the holder lets go
  holder.input = -1;
  EXPECT_EQ(wait_exit(holder, 5000), 0);
  taker.waits = 0;
  const LibraryLock lock = taker.take(dir.at("SHOP"), 5000);
  EXPECT_EQ(lock.state(), LibraryLock::State::kHeld);
  EXPECT_EQ(taker.waits, 0);
}

// While the taker waits, SIGTERM (its stop) ends the wait within a fraction
// of a second, with exit status 3 and nothing held.
TEST(LibraryLock, AStopEndsTheWaitAtOnce) {
  TempDir dir;
  const LibraryLock mine = hold_lib(dir);
  ASSERT_EQ(mine.state(), LibraryLock::State::kHeld);

  Child waiting;
  start(waiting, {kLocker, dir.at("lib")}, dir.path(), dir.at("out"), false);
  ASSERT_TRUE(says(dir, "out", "waiting\n"));
  const auto sent = Clock::now();
  ASSERT_EQ(::kill(waiting.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(waiting, 1000), 3);
  EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(500));
  EXPECT_EQ(dir.read("out"), "waiting\n");
}

// The holder hands the lock on and replaces itself. A program that knows
// nothing of the lock (cat) keeps it held while it runs: a third process
// waits until it ends. A program that takes the lock finds the descriptor
// it was handed and holds the lock without waiting for itself.
TEST(LibraryLock, IsHandedOnAcrossExecv) {
  TempDir dir;
  dir.make_dir("lib");
  Child cat;
  start(cat, {kLocker, dir.at("lib"), "/bin/cat"}, dir.path(), dir.at("cat.out"), false);
  ASSERT_TRUE(says(dir, "cat.out", "held\n"));
  // cat reads its input: the replacement is done, and the lock let go at it
  // would be free now.
  ASSERT_TRUE(wait_until([&] { return process_state::waits_for_input(cat.pid); }));
  Child third;
  start(third, {kLocker, dir.at("lib")}, dir.path(), dir.at("third.out"), false);
  ASSERT_TRUE(says(dir, "third.out", "waiting\n")) << "the lock was let go at the replacement";
  EXPECT_EQ(dir.read("third.out"), "waiting\n");
  ::close(cat.input);
  cat.input = -1;
  EXPECT_EQ(wait_exit(cat, 5000), 0);
  EXPECT_TRUE(says(dir, "third.out", "waiting\nheld\n"));
  ::close(third.input);
  third.input = -1;
  EXPECT_EQ(wait_exit(third, 5000), 0);

  Child chain;
  start(chain, {kLocker, dir.at("lib"), kLocker, dir.at("lib")}, dir.path(), dir.at("chain.out"), false);
  EXPECT_TRUE(says(dir, "chain.out", "held\nheld\n")) << dir.read("chain.out");
}

// A descriptor of the library directory that the process was given without
// the lock (as any program may pass one on) is not the lock: with another
// process holding the library, the run still waits.
TEST(LibraryLock, ADescriptorWithoutTheLockIsNotTakenForIt) {
  TempDir dir;
  const LibraryLock mine = hold_lib(dir);
  ASSERT_EQ(mine.state(), LibraryLock::State::kHeld);

  const int passed = ::open(dir.at("lib").c_str(), O_RDONLY | O_DIRECTORY);  // inherited by the child
  ASSERT_GE(passed, 0);
  Child other;
  start(other, {kLocker, dir.at("lib")}, dir.path(), dir.at("out"), false);
  ::close(passed);
  ASSERT_TRUE(says(dir, "out", "waiting\n"));
  EXPECT_EQ(wait_exit(other, 200), -1) << "took the lock that this process holds";
}

// A lock handed on (here by this process itself) whose descriptor cannot be
// looked at, or whose lock cannot be taken again for another reason than
// "held": the run goes on unlocked at once, and never waits (for what may
// be its own lock).
TEST(LibraryLock, AnErrorWhileRecognisingTheLockIsNoWait) {
  struct Case {
    const char* name;
    void (*inject)();
  };
  const Case cases[] = {
      {"fstat fails", [] { platform::syscalls().fstat = [](int, struct stat*) { return errno = EIO, -1; }; }},
      {"flock fails", [] { platform::syscalls().flock = [](int, int) { return errno = EIO, -1; }; }},
  };
  TempDir dir;
  LibraryLock mine = hold_lib(dir);
  ASSERT_EQ(mine.state(), LibraryLock::State::kHeld);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mine.hand_on();
    Taker taker;
    c.inject();
    const LibraryLock::State state = taker.take(dir.at("lib"), 300).state();
    platform::syscalls() = platform::real_syscalls();
    EXPECT_EQ(state, LibraryLock::State::kUnlocked);
    EXPECT_EQ(taker.waits, 0);
  }
}

}  // namespace
