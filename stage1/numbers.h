// numbers.h - the window line's "%2d,%2d,%2d,%2d" reading, done here by
// hand so that every rule is ours and tested.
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

}  // namespace stage1
