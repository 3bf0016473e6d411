// library_lock.cpp - the help library lock: taking it over from the program
// this process replaced, or taking it, waiting while another run holds it.
// The policy is the same on every system; the lock itself is the face's
// (face.h). Waiting is a try every few milliseconds rather than a blocking
// call, so that a caller's `stop` is asked however a signal falls.
#include "platform/library_lock.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/face.h"
#include "platform/path.h"

namespace platform {

namespace {

// The locks handed on: "TOKEN:DIR;TOKEN:DIR", each DIR the directory as
// built in hexadecimal (so that no byte of it is a separator).
constexpr const char* kHandedOnVariable = "TAVREL_LIBRARY_LOCK";

std::string hex_of(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The entries handed to this process, not yet taken. They are taken out of
// the environment as soon as a lock is asked for, so that no program this
// process starts, and nothing that reads the environment later, sees a
// value that was meant for this process alone.
std::vector<std::string>& handed_to_this_process() {
  static std::vector<std::string> entries;
  return entries;
}

void collect_handed_on() {
  const std::optional<std::string> list = env_value(kHandedOnVariable);
  if (!list) return;
  set_env_value(kHandedOnVariable, std::nullopt);
  std::string_view entries(*list);
  while (!entries.empty()) {
    const std::size_t end = entries.find(';');
    const std::string_view entry = entries.substr(0, end);
    if (!entry.empty()) handed_to_this_process().emplace_back(entry);
    entries.remove_prefix(end == std::string_view::npos ? entries.size() : end + 1);
  }
}

// The token handed on for `dos_dir`, taken out of the entries; "" when
// there is none.
std::string take_token(std::string_view dos_dir) {
  collect_handed_on();
  // Appended, not added: g++ 12 warns falsely (-Wrestrict) on a literal
  // added to a temporary string.
  const std::string wanted = std::string(":").append(hex_of(dos_dir));
  std::vector<std::string>& entries = handed_to_this_process();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const std::size_t colon = it->find(':');
    if (colon != std::string::npos && std::string_view(*it).substr(colon) == wanted) {
      std::string token = it->substr(0, colon);
      entries.erase(it);
      return token;
    }
  }
  return {};
}

bool stopped(const LibraryLock::Wait& wait) { return wait.stop && wait.stop(); }

}  // namespace

LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)), dos_dir_(std::move(other.dos_dir_)) {}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) face::close_descriptor(fd_);
    state_ = other.state_;
    fd_ = std::exchange(other.fd_, -1);
    dos_dir_ = std::move(other.dos_dir_);
  }
  return *this;
}

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) face::close_descriptor(fd_);
}

LibraryLock LibraryLock::take(std::string_view dos_dir, const Wait& wait) {
  // An error while taking over the lock handed on is no reason to wait: the
  // run goes on unlocked, as on a file system without locks. (Taken for
  // "held", it would have this run wait for itself.)
  bool failed = false;
  const std::string token = take_token(dos_dir);
  const std::string host = resolve(dos_dir);
  const int handed_on = token.empty() ? -1 : face::adopt_lock(token, host, failed);
  LibraryLock lock = handed_on >= 0 ? LibraryLock(State::kHeld, handed_on)
                     : failed       ? LibraryLock(State::kUnlocked, -1)
                                    : take_lock(host, wait);
  lock.dos_dir_ = dos_dir;
  if (lock.state_ == State::kHeld) face::hold_directory(dos_dir, host, lock.fd_);
  return lock;
}

LibraryLock LibraryLock::take_lock(const std::string& host, const Wait& wait) {
  face::LockTry attempt = face::try_lock(host, -1);
  if (attempt.outcome == face::LockOutcome::kHeld && wait.on_wait) wait.on_wait();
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
  if (fd_ < 0) return;
  const std::string token = face::hand_on_lock(fd_);
  if (token.empty()) return;
  std::string list = env_value(kHandedOnVariable).value_or("");
  list.append(list.empty() ? "" : ";").append(token).append(":").append(hex_of(dos_dir_));
  set_env_value(kHandedOnVariable, list);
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
