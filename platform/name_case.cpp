// name_case.cpp - names compared without regard to ASCII case (file names,
// column names); the same on every system.
#include "platform/path.h"

namespace platform {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case, in one comparison
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Case is looked at only where the bytes differ.
    if (a[i] != b[i] && ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace platform
