// library_lock.cpp - the help library lock: taking it over from the program
// this process replaced, or taking it, waiting while another run holds it.
// The policy is the same on every system; the lock itself is the face's
// (face.h). Waiting is a try every few milliseconds rather than a blocking
// call, so that a caller's `stop` is asked however a signal falls.
#include "platform/library_lock.h"

#include <utility>

#include "platform/face.h"
#include "platform/path.h"

namespace platform {

namespace {

bool stopped(const LibraryLock::Wait& wait) { return wait.stop && wait.stop(); }

}  // namespace

LibraryLock::LibraryLock(LibraryLock&& other) noexcept : state_(other.state_), fd_(std::exchange(other.fd_, -1)) {}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) face::close_descriptor(fd_);
    state_ = other.state_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) face::close_descriptor(fd_);
}

LibraryLock LibraryLock::take(std::string_view dos_dir, const Wait& wait) {
  const std::string host = resolve(dos_dir);
  LibraryLock lock = take_lock(host, wait);
  if (lock.state_ == State::kHeld) face::hold_directory(dos_dir, host, lock.fd_);
  return lock;
}

LibraryLock LibraryLock::take_lock(const std::string& host, const Wait& wait) {
  face::LockTry attempt = face::try_lock(host, -1);
  if (attempt.outcome == face::LockOutcome::kHeld) {
    // An error while looking for the lock handed on is no reason to wait:
    // the run goes on unlocked, as on a file system without locks. (Taken
    // for "held", it would have this run wait for itself.)
    bool failed = false;
    const int handed_on = face::handed_on_lock(host, attempt.fd, failed);
    if (handed_on >= 0 || failed) {
      if (attempt.fd >= 0) face::close_descriptor(attempt.fd);
      return {handed_on >= 0 ? State::kHeld : State::kUnlocked, handed_on};
    }
    if (wait.on_wait) wait.on_wait();
  }
  while (attempt.outcome == face::LockOutcome::kHeld) {
    if (!stopped(wait)) face::pause_a_step();
    if (stopped(wait)) {
      if (attempt.fd >= 0) face::close_descriptor(attempt.fd);
      return {State::kStopped, -1};
    }
    attempt = face::try_lock(host, attempt.fd);
  }
  switch (attempt.outcome) {
    case face::LockOutcome::kTaken:
      return {State::kHeld, attempt.fd};
    case face::LockOutcome::kNoDirectory:
      return {State::kNoDirectory, -1};
    case face::LockOutcome::kHeld:
    case face::LockOutcome::kFailed:
      break;
  }
  return {State::kUnlocked, -1};
}

void LibraryLock::hand_on() {
  if (fd_ >= 0) face::hand_on_lock(fd_);
}

bool LibraryLock::also_holds(std::string_view dos_dir) {
  if (state_ != State::kHeld) return false;
  const std::string host = resolve(dos_dir);
  if (!face::same_directory(fd_, host)) return false;
  face::hold_directory(dos_dir, host, fd_);
  return true;
}

RunLocks RunLocks::take(std::string_view index_dir, std::string_view library_dir, const LibraryLock::Wait& wait) {
  bool told = false;
  LibraryLock::Wait once = wait;
  once.on_wait = [&] {
    if (!told && wait.on_wait) wait.on_wait();
    told = true;
  };
  RunLocks locks;
  locks.index_dir_ = LibraryLock::take(index_dir, once);
  if (locks.index_dir_.state() == LibraryLock::State::kStopped) return locks;
  locks.one_directory_ = locks.index_dir_.also_holds(library_dir);
  if (!locks.one_directory_) locks.library_ = LibraryLock::take(library_dir, once);
  return locks;
}

LibraryLock::State RunLocks::state() const {
  if (index_dir_.state() == LibraryLock::State::kStopped) return LibraryLock::State::kStopped;
  return one_directory_ ? index_dir_.state() : library_.state();
}

bool RunLocks::index_dir_held() const { return index_dir_.state() == LibraryLock::State::kHeld; }

void RunLocks::hand_on() {
  index_dir_.hand_on();
  library_.hand_on();
}

}  // namespace platform
