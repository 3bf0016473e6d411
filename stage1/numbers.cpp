// numbers.cpp - window line numbers.
#include "stage1/numbers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace stage1 {

namespace {

constexpr int kFieldWidth = 2;
constexpr std::size_t kWindowFields = 4;

// The white space that a "%d" conversion skips: blank, TAB, LF, VT, FF, CR.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The characters of a window line that count: the first `len` at `data`;
// those from `len` on read as NUL bytes, which end every field.
class WindowChars {
 public:
  WindowChars(const char* data, std::size_t len) : data_(data), len_(len) {}
  char operator[](std::size_t i) const { return i < len_ ? data_[i] : '\0'; }

 private:
  const char* data_;
  std::size_t len_;
};

// One "%2d" field from `at`, and the character after it in `after`; false
// when no digit could be read.
bool read_field(const WindowChars& chars, std::size_t& at, std::int16_t& value, char& after) {
  // The usual field is one or two digits with nothing before them. Its
  // characters and the one after it are read at once, and whether there is
  // a second digit changes from line to line, so it is taken without a
  // branch.
  const char c0 = chars[at];
  const char c1 = chars[at + 1];
  const char c2 = chars[at + 2];
  if (is_digit(c0)) {
    const int first = c0 - '0';
    const bool two = is_digit(c1);
    value = static_cast<std::int16_t>(first + two * (9 * first + (c1 - '0')));
    at += 1 + static_cast<std::size_t>(two);
    after = two ? c2 : c1;
    return true;
  }
  while (is_space(chars[at])) ++at;
  std::size_t p = at;
  bool negative = false;
  if (chars[p] == '+' || chars[p] == '-') negative = chars[p++] == '-';
  const std::size_t digits_end = at + kFieldWidth;
  const std::size_t first_digit = p;
  int number = 0;
  for (; p < digits_end && is_digit(chars[p]); ++p) number = number * 10 + (chars[p] - '0');
  if (p == first_digit) return false;
  value = static_cast<std::int16_t>(negative ? -number : number);
  at = p;
  after = chars[at];
  return true;
}

int read_window_chars(const WindowChars& chars, WindowNumbers& numbers) {
  std::size_t at = 0;
  // Four fields at the most, each but the last followed by a comma: laid
  // out one after the other, with no loop branch to predict.
#pragma GCC unroll 4
  for (std::size_t read = 0; read < kWindowFields; ++read) {
    char after;
    if (!read_field(chars, at, numbers[read], after)) return static_cast<int>(read);
    if (read + 1 < kWindowFields) {
      if (after != ',') return static_cast<int>(read + 1);
      ++at;
    }
  }
  return static_cast<int>(kWindowFields);
}

}  // namespace

int read_window_numbers(std::string_view line, WindowNumbers& numbers) {
  return read_window_chars(WindowChars(line.data(), std::min(line.size(), kWindowChars)), numbers);
}

}  // namespace stage1
