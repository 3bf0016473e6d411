// open_error.cpp - words for the DOS codes of a failed open.
#include "tool/open_error.h"

#include "platform/file.h"

namespace tool {

std::string open_error_text(int dos_error) {
  switch (dos_error) {
    case platform::kFileNotFound:
      return "no such file";
    case platform::kPathNotFound:
      return "no such directory";
    case platform::kTooManyOpenFiles:
      return "too many open files";
    case platform::kSharingViolation:
      return "held by another process";
    default:
      return "cannot be opened (access denied)";
  }
}

}  // namespace tool
