// application_name.h - which application names the stages and the help
// library tool take. Only the name's last component (after its last '\' or
// '/') counts: it must be there and hold no dot, so that "./SHOP",
// "..\SHOP" and "v1.2/SHOP" are names, while "SHOP.HLP" (an extension),
// "." and "..", "" and "sub/" (which would put the library in the root
// directory) are not. Where paths have drive letters (Windows), a drive
// alone or a drive's root ("C:", "C:\", "d:/") would put the library in a
// drive's root and is refused too; "C:SHOP" is a name.
#pragma once

#include <string_view>

namespace common {

enum class NameFault {
  kNone,
  kDot,        // the last component holds a dot
  kEmpty,      // the name, or its last component, is empty
  kDriveRoot,  // a drive alone or a drive's root, where paths have drives
};

// The rule with drive letters meaning drives or not; the one-argument form
// takes the host's paths as they are.
NameFault application_name_fault(std::string_view name, bool drive_letters);

#ifdef _WIN32
inline constexpr bool kHostHasDriveLetters = true;
#else
inline constexpr bool kHostHasDriveLetters = false;
#endif

inline NameFault application_name_fault(std::string_view name) {
  return application_name_fault(name, kHostHasDriveLetters);
}

inline bool application_name_accepted(std::string_view name) {
  return application_name_fault(name) == NameFault::kNone;
}

}  // namespace common
