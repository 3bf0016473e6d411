// file_watch.h - watching one file for changes, for `tavrelh build --watch`
// and the browser. The watch is on the file's directory, so that an editor
// that saves by writing a new file and renaming it over the old one is seen
// as well as one that writes in place.
//
// A change is the file written and closed, another file renamed to its
// name, its name created (a link made to it), or the file deleted or renamed
// away: the caller looks at what stands there then (file_facts, file.h).
// The name is the path's last component, matched without regard to ASCII
// case, as every file name is (path.h): a save under another case variant
// of the name counts.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FileWatch {
 public:
  // Watches the file that a DOS-style path names (its directory looked up
  // as every path is); nullptr when this system cannot watch it, with the
  // reason in `error`.
  static std::unique_ptr<FileWatch> open(std::string_view dos_path, std::string& error);
  virtual ~FileWatch() = default;

  // Waits until the file has changed, and then until no more changes come
  // for a short while (an editor's save is often several). False when the
  // watch itself failed.
  [[nodiscard]] virtual bool wait_for_change() = 0;

  // Takes the changes that have come, without waiting; true when one was
  // about the file.
  [[nodiscard]] virtual bool changed() = 0;

  // What a wait on several inputs polls for the changes (full_screen.h's
  // wait_for_input); -1 when this system has none.
  virtual int wait_handle() const = 0;
};

}  // namespace platform
