// decimal.h - plain decimal writing, as the index file holds its numbers:
// a leading '-' when negative, no leading zeros, no blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common {

// Room for any 32-bit value with its sign, and one byte to spare.
inline constexpr std::size_t kDecimalLen = 12;

namespace detail {

// 0 to 999 in four bytes each: without leading zeros, the digits at the
// front and their count in the fourth byte; and in three bytes each with
// leading zeros. A number takes one step per three digits, without a branch
// on its number of digits.
struct DigitGroups {
  char plain[4000];
  char padded[3000];
  constexpr DigitGroups() : plain(), padded() {
    for (int i = 0; i < 1000; ++i) {
      const char digits[3] = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                              static_cast<char>('0' + i % 10)};
      const int len = i >= 100 ? 3 : i >= 10 ? 2 : 1;
      for (int k = 0; k < len; ++k) plain[4 * i + k] = digits[3 - len + k];
      plain[4 * i + 3] = static_cast<char>(len);
      for (int k = 0; k < 3; ++k) padded[3 * i + k] = digits[k];
    }
  }
};
inline constexpr DigitGroups kDigitGroups{};

}  // namespace detail

// Writes `value` to `out`, which must have room for kDecimalLen bytes:
// bytes past the number may be overwritten. Returns the number of
// characters. Inline: the index file needs seven per record.
inline std::size_t format_decimal(std::int32_t value, char* out) {
  char* at = out;
  if (value < 0) *at++ = '-';
  // The magnitude as unsigned, so that the most negative value works too.
  std::uint32_t rest = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::uint32_t groups[3];  // the lower groups of three digits, lowest first
  int n = 0;
  for (; rest >= 1000; rest /= 1000) groups[n++] = rest % 1000;
  std::memcpy(at, &detail::kDigitGroups.plain[std::size_t{4} * rest], 4);
  at += detail::kDigitGroups.plain[std::size_t{4} * rest + 3];
  while (n > 0) {
    std::memcpy(at, &detail::kDigitGroups.padded[std::size_t{3} * groups[--n]], 3);
    at += 3;
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace common
