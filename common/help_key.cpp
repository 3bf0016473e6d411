// help_key.cpp - the help key rule, from the key columns' widths.
#include "common/help_key.h"

#include <algorithm>
#include <charconv>

#include "common/bytes.h"
#include "common/help_columns.h"

namespace common {

bool is_help_key(std::string_view key) {
  std::size_t at = 0;
  for (std::size_t cell = 0; cell < kKeyCells; ++cell) {
    if (cell > 0) {
      if (at == key.size() || key[at] != ',') return false;
      ++at;
    }
    const std::size_t first = at;
    const std::size_t most = std::min(key.size(), first + kHelpColumns[cell].width);
    while (at < most && is_digit(key[at])) ++at;
    if (at == first) return false;
  }
  return at == key.size();
}

std::optional<HelpKey> parse_help_key(std::string_view key) {
  if (!is_help_key(key)) return std::nullopt;
  long numbers[kKeyCells] = {};
  const char* at = key.data();
  for (long& number : numbers) at = std::from_chars(at, key.data() + key.size(), number).ptr + 1;
  return HelpKey{numbers[0], numbers[1], numbers[2]};
}

bool key_numbers_fit(long viewset, long window, long field) {
  const auto fits = [](long value, HelpCell cell) { return value >= 0 && value <= cell_max(cell); };
  return fits(viewset, kViewsetCell) && fits(window, kWindowCell) && fits(field, kFieldCell);
}

}  // namespace common
