// library_lock.h - one run at a time per help library: an exclusive lock on
// the help library directory itself (no lock file), held until the process
// ends and handed on across the replacement of the process, so that stage
// one's lock is stage two's. A run that finds the lock held waits for it.
//
// The lock handed on is named, in the variable TAVREL_LIBRARY_LOCK, by its
// directory as built (the same string in both stages), the process it is
// handed to and the descriptor that holds it. The new program takes it over
// only when the value is its own and the descriptor is of the very
// directory that the path names when it looks; any other value (one that a
// process inherited, or a forged one) is ignored, and the run takes its
// locks itself. The value leaves the environment at the first take, so that
// nothing started later inherits it. On POSIX the lock is flock() on a
// descriptor of the directory, which belongs to the open file description:
// a description handed on across execv still holds it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class LibraryLock {
 public:
  enum class State {
    kHeld,         // this process holds the lock
    kNoDirectory,  // the directory does not exist (or is no directory): not locked
    kUnlocked,     // the directory cannot be locked here (no read access, a file
                   // system without locks): the run goes on without the lock
    kStopped,      // the wait was given up because `stop` said so
  };

  struct Wait {
    // Called once, when another run holds the lock, before the wait begins.
    std::function<void()> on_wait;
    // Asked while waiting, a few times a second and at once after a signal;
    // true gives the wait up.
    std::function<bool()> stop;
  };

  LibraryLock() = default;
  LibraryLock(LibraryLock&& other) noexcept;
  LibraryLock& operator=(LibraryLock&& other) noexcept;
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
  // Lets the lock go (unless it was handed on and the process replaced).
  ~LibraryLock();

  // Takes the lock on the directory that the DOS-style path names (looked
  // up as every path is, see path.h). The lock that the program this
  // process replaced handed on for that path as built is taken over when
  // it is of the directory that the path names now; otherwise the
  // directory is opened and locked, waiting while another run holds it.
  // While the lock is held, every file of the directory is reached through
  // the lock's own descriptor (on POSIX; on Windows the lock's handle keeps
  // the directory from being renamed or removed), so that a directory
  // renamed or replaced while a program runs gets all of its files or none.
  static LibraryLock take(std::string_view dos_dir, const Wait& wait);

  State state() const { return state_; }

  // Keeps the lock's descriptor open across the replacement of the process
  // (replace_process in process.h), so that the new program holds the lock
  // from its first instruction.
  void hand_on();

  // True when the lock is held and its directory is also the one that the
  // DOS-style path names: that directory's files are then reached through
  // this lock too.
  bool also_holds(std::string_view dos_dir);

 private:
  LibraryLock(State state, int fd) : state_(state), fd_(fd) {}
  static LibraryLock take_lock(const std::string& host, const Wait& wait);

  State state_ = State::kUnlocked;
  int fd_ = -1;
  std::string dos_dir_;  // the directory as built, which names the lock handed on
};

// The locks of one run of the stages: the directory that holds the index
// file, first, when it is another directory than the help library's, and
// the help library's. Two runs of one application into two libraries so
// never share an index file. The run waits (`on_wait` told once) while
// another holds either.
class RunLocks {
 public:
  static RunLocks take(std::string_view index_dir, std::string_view library_dir, const LibraryLock::Wait& wait);

  // The help library's lock; kStopped when either wait was given up.
  LibraryLock::State state() const;
  // True when the index file's directory is locked (by the help library's
  // lock when it is the same directory).
  bool index_dir_held() const;
  void hand_on();

 private:
  LibraryLock index_dir_;
  LibraryLock library_;
  bool one_directory_ = false;  // the index file is in the help library
};

}  // namespace platform
