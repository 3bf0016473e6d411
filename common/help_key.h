// help_key.h - the help key rule: three unsigned decimal numbers separated
// by commas, each of at least one digit and at most as many as its column
// holds (Viewset, Window, Field: 2, 4 and 3), nothing else.
#pragma once

#include <optional>
#include <string_view>

namespace common {

struct HelpKey {
  long viewset = 0;
  long window = 0;
  long field = 0;
};

bool is_help_key(std::string_view key);
// The key's three numbers, or nothing when it is not a help key.
std::optional<HelpKey> parse_help_key(std::string_view key);

// Whether each number lies within 0 and its column's largest.
bool key_numbers_fit(long viewset, long window, long field);

}  // namespace common
