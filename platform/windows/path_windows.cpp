// path_windows.cpp - paths on Windows are the paths as built: backslashes
// are the system's own separator, drive letters mean what they say, and the
// file system itself finds names without regard to case.
#include "platform/path.h"

#include "platform/windows/long_path.h"
#include "platform/windows/win32.h"

namespace platform {

std::string to_host(std::string_view dos_path) { return std::string(dos_path); }

std::string resolve(std::string_view dos_path) { return to_host(dos_path); }

std::string host_dir(const std::string& host_path) {
  const std::size_t sep = host_path.find_last_of("\\/");
  const bool drive = host_path.size() >= 2 && host_path[1] == ':';
  if (sep == std::string::npos) return drive ? host_path.substr(0, 2) : ".";
  // The root keeps its separator: "\name" is in "\", "C:\name" in "C:\".
  if (sep == 0 || (drive && sep == 2)) return host_path.substr(0, sep + 1);
  return host_path.substr(0, sep);
}

std::string full_host_path(const std::string& host_path) {
  const std::wstring full = full_wide_path(wide_path(host_path));
  return full.empty() ? host_path : narrow_name(full);
}

}  // namespace platform
