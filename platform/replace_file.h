// replace_file.h - an output file written under a temporary name in its
// target's directory and renamed over the target only when all is written,
// so that a run that stops early leaves the previous file exactly as it was.
// The temporary is created exclusively and never through a link; it is
// removed on every way out that does not commit it. What a run that could
// not remove its temporaries left (SIGKILL, a power cut) is removed by the
// next run that writes the same target.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace platform {

class ReplacementFile;

// Which temporaries of earlier runs beside the target are taken as left
// over, and removed, before this run's temporary is created.
enum class Leftovers {
  kOfEndedRuns,  // those whose process no longer runs
  kAll,          // all of them: the caller holds the lock under which
                 // every run writes this target (the help library lock)
  kRemoved,      // none: the caller removed them (remove_leftovers_in)
};

// Removes from the directory `host_dir` (its host path with the separator
// at its end), in one listing, the temporaries
// that ended runs left for the targets whose names `is_target` accepts
// (the names as the temporaries carry them): for a caller that writes many
// files there, which then need not look for them one by one.
void remove_leftovers_in(const std::string& host_dir, const std::function<bool(std::string_view name)>& is_target);

struct ReplacementResult {
  std::unique_ptr<ReplacementFile> file;  // null when the open failed
  int dos_error = 0;
  int os_error = 0;  // the system's code behind dos_error (error_cause, file.h)
};

class ReplacementFile {
 public:
  // Fails, with the DOS code of the failure, wherever opening the target
  // for writing would have failed: a read-only target, a directory, a
  // target held for exclusive use, a missing or unwritable directory.
  static ReplacementResult create(std::string_view dos_path, Leftovers leftovers = Leftovers::kOfEndedRuns);
  // The same for a target looked up already: `host_path` is used as it is.
  static ReplacementResult create_at(const std::string& host_path, Leftovers leftovers);

  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // The text stream into the temporary.
  TextWriter& writer() { return writer_; }
  // The temporary's host path, for a writer that opens it by name (after
  // finish(), so that it holds the only descriptor).
  const std::string& temp_path() const { return temp_; }

  // Writes out the temporary, through to the disk, and closes it; false on a
  // failed write, sync or close.
  [[nodiscard]] bool finish() { return writer_.close_written_through(); }
  // The same without waiting for the disk: for an output that a power cut
  // may cost (the tool's -o).
  [[nodiscard]] bool finish_unsynced() { return writer_.close(); }

  // Renames the finished temporary over the target; false when that fails
  // (the temporary is then removed and the target left alone).
  [[nodiscard]] bool commit();
  // After commit(): writes the target's directory through to the disk, so
  // that the new name survives a power cut; false when the disk refused.
  [[nodiscard]] bool sync_name();

  // Before commit(): keeps the target as it now stands under a second
  // name beside it (a hard link), so that restore_previous() can put it
  // back after the commit. Where no link can be made, there is nothing to
  // restore later.
  void keep_previous();
  // After commit(): puts back what keep_previous() kept, or removes the
  // target when there was none before. The caller reports its failure
  // either way, so a restore that fails leaves nothing more to do.
  void restore_previous();
  // Removes what keep_previous() kept (also done when the object goes; call
  // it before the process is replaced).
  void drop_previous();

 private:
  ReplacementFile(File file, std::string temp, std::string target);

  TextWriter writer_;
  std::string temp_;    // host path of the temporary
  std::string target_;  // host path of the target, resolved
  bool committed_ = false;
  bool kept_ = false;  // keep_previous() ran
  bool had_target_ = false;
  std::string previous_;  // host path of the kept target, "" when none
};

}  // namespace platform
