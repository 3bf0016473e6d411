// full_path.h - a path made absolute against the current directory, for the
// Windows tests: taken at start-up, while the current directory is still
// the test's own. Header-only.
#pragma once

#include <string>

#include "platform/windows/win32.h"

namespace testing_support {

inline std::string full_path(const char* path) {
  char buf[MAX_PATH];
  const DWORD len = GetFullPathNameA(path, sizeof buf, buf, nullptr);
  return len > 0 && len < sizeof buf ? std::string(buf, len) : std::string(path);
}

}  // namespace testing_support
