// path.cpp - what DOS-style paths are as built, the same on every system.
#include "platform/path.h"

namespace platform {

std::string dos_directory(std::string_view dos_path) {
  const std::size_t sep = dos_path.find_last_of("\\/");
  if (sep == std::string_view::npos) return ".";
  return std::string(dos_path.substr(0, sep == 0 ? 1 : sep));
}

}  // namespace platform
