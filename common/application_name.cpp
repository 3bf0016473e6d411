// application_name.cpp - the application-name rule.
#include "common/application_name.h"

namespace common {

namespace {

// "C:", "C:\" or "C:/", any ASCII letter in either case.
bool is_drive_or_its_root(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[1] != ':') return false;
  const char letter = name[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  return name.size() == 2 || name[2] == '\\' || name[2] == '/';
}

}  // namespace

NameFault application_name_fault(std::string_view name, bool drive_letters) {
  if (drive_letters && is_drive_or_its_root(name)) return NameFault::kDriveRoot;
  const std::size_t slash = name.find_last_of("\\/");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.find('.') != std::string_view::npos) return NameFault::kDot;
  if (last.empty()) return NameFault::kEmpty;
  return NameFault::kNone;
}

}  // namespace common
