// open_error.h - the words for a failed open, from the platform's DOS code.
#pragma once

#include <string>

namespace tool {

std::string open_error_text(int dos_error);

}  // namespace tool
