// file_watch_windows.cpp - no file watch in the Windows build yet: --watch
// says so and ends.
#include "platform/file_watch.h"

namespace platform {

std::unique_ptr<FileWatch> FileWatch::open(std::string_view, std::string& error) {
  error = "not available in the Windows build";
  return nullptr;
}

}  // namespace platform
