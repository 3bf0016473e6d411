// help_key.cpp - the help key rule, from the key columns' widths.
#include "common/help_key.h"

#include <cstddef>

#include "common/bytes.h"
#include "common/help_columns.h"

namespace common {

namespace {

// One number of at least one digit and at most the width of the cell's
// column, its value read as its digits are; false when there is no digit.
template <HelpCell kCell>
bool read_number(const char*& at, const char* end, long& value) {
  if (at == end || !is_digit(*at)) return false;
  value = *at++ - '0';
  for (std::size_t i = 1; i < kHelpColumns[kCell].width && at != end && is_digit(*at); ++i) {
    value = value * 10 + (*at++ - '0');
  }
  return true;
}

bool comma(const char*& at, const char* end) { return at != end && *at++ == ','; }

}  // namespace

std::optional<HelpKey> parse_help_key(std::string_view key) {
  const char* at = key.data();
  const char* const end = at + key.size();
  HelpKey k;
  if (read_number<kViewsetCell>(at, end, k.viewset) && comma(at, end) && read_number<kWindowCell>(at, end, k.window) &&
      comma(at, end) && read_number<kFieldCell>(at, end, k.field) && at == end) {
    return k;
  }
  return std::nullopt;
}

bool is_help_key(std::string_view key) { return parse_help_key(key).has_value(); }

// The limits follow the column widths: 99, 9999 and 999.
bool key_numbers_fit(long viewset, long window, long field) {
  const auto fits = [](long value, HelpCell cell) { return value >= 0 && value <= cell_max(cell); };
  return fits(viewset, kViewsetCell) && fits(window, kWindowCell) && fits(field, kFieldCell);
}

}  // namespace common
