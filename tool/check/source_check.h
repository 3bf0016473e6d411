// source_check.h - `check` on a help source: stage one's own compilation
// runs over it (outputs kept in memory, nothing written), and a hook checks
// each record as it is compiled, reading the record's window and text lines
// from a second pass over the source that follows the first line by line.
#pragma once

#include <functional>
#include <string>

#include "tool/reading/display_text.h"

namespace tool {

// Writes each finding as "FILE:LINE: message" through `out`; returns how
// many there were, or -1 after a message when the source cannot be read.
long check_source(const std::string& path, TextDecoder& decoder, const std::function<void(std::string)>& out);

}  // namespace tool
