// help_key.cpp - the help key rule, from the key columns' widths.
#include "common/help_key.h"

#include <algorithm>
#include <cstddef>
#include <charconv>

#include "common/bytes.h"
#include "common/help_columns.h"

namespace common {

// Both lambdas move the one cursor `at`, and the && chain stops at the first part that does not
// match.
bool is_help_key(std::string_view key) {
  const char* at = key.data();
  const char* const end = at + key.size();
  // One number of at least one digit and at most the column's width.
  const auto number = [&at, end](HelpCell cell) {
    const char* const first = at;
    // The width caps the digits taken: "123,1,1" stops after "12" for the two-digit viewset, and
    // the comma test then meets the 3 and fails.
    const char* const most = first + std::min<std::ptrdiff_t>(end - first, kHelpColumns[cell].width);
    while (at < most && is_digit(*at)) ++at;
    return at != first;
  };
  const auto comma = [&at, end] { return at < end && *at++ == ','; };
  return number(kViewsetCell) && comma() && number(kWindowCell) && comma() && number(kFieldCell) && at == end;
}

std::optional<HelpKey> parse_help_key(std::string_view key) {
  if (!is_help_key(key)) return std::nullopt;
  long numbers[kKeyCells] = {};
  const char* at = key.data();
  // is_help_key has already bounded each run of digits, so from_chars cannot fail or overflow and
  // its error code is not looked at.
  for (long& number : numbers) at = std::from_chars(at, key.data() + key.size(), number).ptr + 1;
  return HelpKey{numbers[0], numbers[1], numbers[2]};
}

// The limits follow the column widths: 99, 9999 and 999.
bool key_numbers_fit(long viewset, long window, long field) {
  const auto fits = [](long value, HelpCell cell) { return value >= 0 && value <= cell_max(cell); };
  return fits(viewset, kViewsetCell) && fits(window, kWindowCell) && fits(field, kFieldCell);
}

}  // namespace common
