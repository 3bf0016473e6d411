// full_path.h - a path made absolute against the current directory, for the
// Windows tests: taken at start-up, while the current directory is still
// the test's own; and so the built programs and the source tree, which
// every Windows test knows by the paths its build gives it. Header-only.
#pragma once

#include <string>

#include "platform/windows/win32.h"

namespace testing_support {

inline std::string full_path(const char* path) {
  char buf[MAX_PATH];
  const DWORD len = GetFullPathNameA(path, sizeof buf, buf, nullptr);
  return len > 0 && len < sizeof buf ? std::string(buf, len) : std::string(path);
}

namespace programs {

inline const std::string kStageOne = full_path(TAVRELH1_PATH);
inline const std::string kStageTwo = full_path(TAVRELH2_PATH);
inline const std::string kFakeStageTwo = full_path(FAKE_TAVRELH2_PATH);
inline const std::string kTool = full_path(TAVRELH_PATH);
inline const std::string kSourceDir = full_path(SOURCE_DIR);

}  // namespace programs

}  // namespace testing_support
