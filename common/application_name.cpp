// application_name.cpp - the application-name rule.
#include "common/application_name.h"

namespace common {

NameFault application_name_fault(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Emptiness is tested second, which changes nothing: an empty component holds no dot, so "a.b/"
  // passes this line and comes out as kEmpty.
  if (last.find('.') != std::string_view::npos) return NameFault::kDot;
  if (last.empty()) return NameFault::kEmpty;
  return NameFault::kNone;
}

}  // namespace common
