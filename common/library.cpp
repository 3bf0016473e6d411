// library.cpp - which directory the help library is in.
#include "common/library.h"

namespace common {

std::string library_directory(std::string_view application, const std::optional<std::string>& tvl_l) {
  if (!tvl_l || tvl_l->find_first_not_of(" \t\r\n") == std::string::npos) return std::string(application);
  return *tvl_l;
}

}  // namespace common
