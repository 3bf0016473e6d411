// numbers.h - the number rules of the help source and the index file: the
// window line's "%2d,%2d,%2d,%2d" reading and plain decimal writing, done
// here by hand so that every rule is ours and tested.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// Writes `value` in plain decimal (a leading '-' when negative, no leading
// zeros, no blanks) to `out`; returns the number of characters.
std::size_t format_decimal(std::int64_t value, char* out);

}  // namespace stage1
