// file_watch.h - waiting for a file to change, for `tavrelh build --watch`.
// The watch is on the file's directory, so that an editor that saves by
// writing a new file and renaming it over the old one is seen as well as one
// that writes in place.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FileWatch {
 public:
  // Watches the file that a DOS-style path names (looked up as every path
  // is); nullptr when this system cannot watch it, with the reason in
  // `error`.
  static std::unique_ptr<FileWatch> open(std::string_view dos_path, std::string& error);
  virtual ~FileWatch() = default;

  // Waits until the file has been written and closed, or another file has
  // been renamed to its name, and then until no more such events come for
  // a short while (an editor's save is often several). False when the
  // watch itself failed.
  [[nodiscard]] virtual bool wait_for_change() = 0;
};

}  // namespace platform
