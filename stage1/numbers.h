// numbers.h - the number rules of the help source and the index file: the
// window line's "%2d,%2d,%2d,%2d" reading and plain decimal writing, done
// here by hand so that every rule is ours and tested.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/bytes.h"

namespace stage1 {

using common::is_digit;

// Top row, left column, number of rows, number of columns.
using WindowNumbers = std::array<std::int16_t, 4>;

// Only the first kWindowChars characters of a window line count.
constexpr std::size_t kWindowChars = 11;

// Reads up to four numbers from the first 11 characters of `line` under the
// pattern "%2d,%2d,%2d,%2d": each number may follow white space, is an
// optionally signed decimal of at most two characters (the sign counting as
// one), and each comma must come right after the number before it. Reading
// stops at the first character that does not fit; the numbers read up to
// there replace the first entries of `numbers`, the rest keep their values.
// Returns how many were read.
int read_window_numbers(std::string_view line, WindowNumbers& numbers);
// The same for a line that may be read on for kWindowReadAhead bytes from
// its first, whatever its length (a line from the text reader): its
// characters are read where they are, without a copy.
constexpr std::size_t kWindowReadAhead = 16;
int read_window_numbers_read_ahead(std::string_view line, WindowNumbers& numbers);

// Room for any 32-bit value with its sign, and one byte to spare.
constexpr std::size_t kDecimalLen = 12;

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

// Writes `value` in plain decimal (a leading '-' when negative, no leading
// zeros, no blanks) to `out`, which must have room for kDecimalLen bytes:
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
  std::memcpy(at, &detail::kDigitGroups.plain[4 * rest], 4);
  at += detail::kDigitGroups.plain[4 * rest + 3];
  while (n > 0) {
    std::memcpy(at, &detail::kDigitGroups.padded[3 * groups[--n]], 3);
    at += 3;
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace stage1
