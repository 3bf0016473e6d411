// application_name.h - which application names the stages and the help
// library tool take. Only the name's last component (after its last '\' or
// '/') counts: it must be there and hold no dot, so that "./SHOP",
// "..\SHOP" and "v1.2/SHOP" are names, while "SHOP.HLP" (an extension),
// "." and "..", "" and "sub/" (which would put the library in the root
// directory) are not.
#pragma once

#include <string_view>

namespace common {

enum class NameFault {
  kNone,
  kDot,    // the last component holds a dot
  kEmpty,  // the name, or its last component, is empty
};

NameFault application_name_fault(std::string_view name);

inline bool application_name_accepted(std::string_view name) {
  return application_name_fault(name) == NameFault::kNone;
}

}  // namespace common
