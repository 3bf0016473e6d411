// text_diff.h - a unified diff of two texts' lines (the hunks alone, three
// lines of context, as diff -u writes them after its two file lines).
#pragma once

#include <string>
#include <vector>

namespace tool {

// The hunks that turn `old_lines` into `new_lines`; "" when they are equal.
// Each line of the result ends in LF.
std::string unified_hunks(const std::vector<std::string>& old_lines, const std::vector<std::string>& new_lines);

}  // namespace tool
