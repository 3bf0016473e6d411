// numbers.h - the number rules of the help source and the index file: the
// window line's "%2d,%2d,%2d,%2d" reading and plain decimal writing, done
// here by hand so that every rule is ours and tested.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace stage1 {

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

// Room for any 64-bit value with its sign.
constexpr std::size_t kDecimalLen = 20;

namespace detail {

// "00" "01" ... "99": two digits per step.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs{};

inline constexpr std::uint32_t kPowersOf10[] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits of v: log10 from the bit width, corrected by
// one comparison.
inline std::size_t decimal_digits(std::uint32_t v) {
  v |= 1;  // 0 has one digit too; no power of 10 above 1 is odd
  const auto guess = static_cast<std::size_t>((std::bit_width(v) * 1233) >> 12);
  return guess + 1 - (v < kPowersOf10[guess] ? 1 : 0);
}

// Writes the digits of v backwards, ending just before `end`.
inline void write_digits_back(std::uint32_t v, char* end) {
  while (v >= 100) {
    const std::uint32_t pair = (v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = kDigitPairs.text[pair];
    end[1] = kDigitPairs.text[pair + 1];
  }
  if (v >= 10) {
    end[-2] = kDigitPairs.text[v * 2];
    end[-1] = kDigitPairs.text[v * 2 + 1];
  } else {
    end[-1] = static_cast<char>('0' + v);
  }
}

// 0 to 999 in four bytes each: first without leading zeros, the digits at
// the front and their count in the fourth byte; then with leading zeros.
struct DigitTriples {
  char plain[4000];
  char padded[3000];
  constexpr DigitTriples() : plain(), padded() {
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
inline constexpr DigitTriples kDigitTriples{};

// Writes v (below 1000) and one scratch byte after it; returns its length.
inline std::size_t put_small(std::uint32_t v, char* out) {
  std::memcpy(out, &kDigitTriples.plain[4 * v], 4);
  return static_cast<std::size_t>(kDigitTriples.plain[4 * v + 3]);
}

// Writes v (below 1000) as three digits.
inline void put_three(std::uint32_t v, char* out) { std::memcpy(out, &kDigitTriples.padded[3 * v], 3); }

}  // namespace detail

// Writes `value` in plain decimal (a leading '-' when negative, no leading
// zeros, no blanks) to `out`, which must have room for kDecimalLen bytes:
// bytes past the number may be overwritten. Returns the number of
// characters. Inline: the index file needs seven per record.
inline std::size_t format_decimal(std::int64_t value, char* out) {
  // Most fields are below 1000 and the offsets below 1,000,000,000: a table
  // step per three digits, with few branches to guess wrong.
  if (value >= 0 && value < 1000) return detail::put_small(static_cast<std::uint32_t>(value), out);
  if (value >= 0 && value < 1000000000) {
    const auto v = static_cast<std::uint32_t>(value);
    if (v < 1000000) {
      const std::size_t n = detail::put_small(v / 1000, out);
      detail::put_three(v % 1000, out + n);
      return n + 3;
    }
    const std::size_t n = detail::put_small(v / 1000000, out);
    detail::put_three(v / 1000 % 1000, out + n);
    detail::put_three(v % 1000, out + n + 3);
    return n + 6;
  }
  // The magnitude as unsigned, so that the most negative value works too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t len = 0;
  if (value < 0) out[len++] = '-';
  if (magnitude <= UINT32_MAX) {
    const auto small = static_cast<std::uint32_t>(magnitude);
    len += detail::decimal_digits(small);
    detail::write_digits_back(small, out + len);
    return len;
  }
  for (std::uint64_t rest = magnitude; rest != 0; rest /= 10) ++len;
  char* at = out + len;
  for (; magnitude != 0; magnitude /= 10) *--at = static_cast<char>('0' + magnitude % 10);
  return len;
}

}  // namespace stage1
