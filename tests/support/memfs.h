// memfs.h - a file system in memory behind the platform's table of calls, for
// the fuzz targets and for tests that run a stage in-process many times: files
// and directories, directory listings (the case-insensitive lookup reads them),
// flock between open files and against another process, rename, unlink and
// link, with the errors the stages meet on a real file system. Standard input
// comes from a string; standard output and error go to strings.
//
// It behaves as for an ordinary user: a file or directory without the owner's
// write bit cannot be written or changed. Files grow to at most file_limit()
// bytes; past that a write or truncate fails with EFBIG, as under a file size
// limit, so that a damaged table header cannot make a sparse file of
// gigabytes in memory. There are no symbolic links and no programs to start
// (execv fails with ENOENT).
//
// Power cuts: once start_power_model() has run, it also follows what a
// power cut would keep. Every write, truncate and change of a name is
// volatile until it is flushed: a file's bytes by fsync on the file, the
// names in a directory by fsync on the directory. A cut keeps the flushed
// changes and any of the others that the model allows (see
// for_each_power_cut).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/syscalls.h"

namespace testing_support {

class MemFs {
 public:
  // Installs itself into platform::syscalls(), starting empty with only the
  // root directory, the current directory; puts back the table it found when
  // it goes. One at a time.
  MemFs();
  ~MemFs();
  MemFs(const MemFs&) = delete;
  MemFs& operator=(const MemFs&) = delete;

  // Back to the empty root; every descriptor closed, every lock gone. The
  // standard streams are emptied too.
  void reset();

  // Set-up and inspection, by plain '/' paths (relative ones from the root).
  // Each aborts the process when the path cannot be used: these are the
  // test's own steps, not the code under test.
  void write_file(std::string_view path, std::string_view bytes, mode_t mode = 0644);
  void make_dir(std::string_view path, mode_t mode = 0755);
  void set_mode(std::string_view path, mode_t mode);
  bool exists(std::string_view path) const;
  bool is_dir(std::string_view path) const;
  // The bytes of a file, valid until the file changes or goes.
  const std::string& read_file(std::string_view path) const;
  // The names in a directory, sorted.
  std::vector<std::string> list(std::string_view dir = "/") const;

  // Another process holds the file or directory with flock(LOCK_EX) until
  // release(). A blocking flock of this process on it calls on_blocked(),
  // which ends the other holder by default (the other run finished).
  void hold_by_other(std::string_view path);
  void release_by_other(std::string_view path);
  std::function<void()> on_blocked;

  // Largest size of a file; 16 MiB unless set.
  std::size_t file_limit() const { return file_limit_; }
  void set_file_limit(std::size_t bytes) { file_limit_ = bytes; }

  // When not 0, a read returns at most this many bytes (short reads, as
  // from a pipe fed in small writes).
  std::size_t read_chunk = 0;

  std::string standard_input;   // read through descriptor 0, then end of file
  std::string standard_output;  // what descriptor 1 got
  std::string standard_error;   // what descriptor 2 got

  // Descriptors and directory listings opened and not closed (the standard
  // three do not count).
  std::size_t open_count() const;

  // Called first thing in every call of the table, before the call does
  // anything: a power-cut test looks at the disk there.
  std::function<void()> before_call;

  // From now on, everything that stands is on the disk, and each change
  // after it is volatile until flushed. reset() ends the model.
  void start_power_model();
  // Grows with each change or flush since start_power_model(): the disks
  // that a cut may leave are the same while it stays the same.
  std::size_t power_log_size() const;

  // The files that a disk holds after a power cut, each by its '/' path
  // (the bytes valid while the visit that gets them lasts).
  using DiskImage = std::map<std::string, std::string_view>;
  struct CutBound {
    // Every disk the model allows, when there are at most this many...
    std::size_t all_up_to = 1024;
    // ...else the two extremes (no volatile change kept, all of them kept)
    // and this many drawn at random.
    std::size_t sampled = 1024;
    std::uint64_t seed = 1;
  };
  // Calls `visit` with each disk that a power cut now may leave: the
  // flushed changes, and of the volatile ones
  // - per directory, the first n of its name changes, for any n: a
  //   directory's names reach the disk in the order they changed, as a
  //   journal writes them, but directories are independent of each other,
  //   as on two file systems;
  // - per file, any subset of its writes and truncates, applied in their
  //   order; a write is torn at the file's 4 KiB page boundaries, each
  //   piece kept or lost on its own.
  // Returns how many disks the model allows (saturated at SIZE_MAX);
  // `visit` saw them all when that is at most bound.all_up_to.
  std::size_t for_each_power_cut(const CutBound& bound, const std::function<void(const DiskImage&)>& visit) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::size_t file_limit_ = 16u << 20;
  platform::Syscalls previous_;
};

}  // namespace testing_support
