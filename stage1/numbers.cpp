// numbers.cpp - window line numbers and decimal output.
#include "stage1/numbers.h"

namespace stage1 {

namespace {

constexpr int kFieldWidth = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The white space that a "%d" conversion skips.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One "%2d" field at `pos`; false when no digit could be read.
bool read_field(std::string_view s, std::size_t& pos, std::int16_t& value) {
  while (pos < s.size() && is_space(s[pos])) ++pos;
  std::size_t i = pos;
  int width = kFieldWidth;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
    --width;
  }
  int number = 0;
  int digits = 0;
  while (digits < width && i < s.size() && is_digit(s[i])) {
    number = number * 10 + (s[i] - '0');
    ++digits;
    ++i;
  }
  if (digits == 0) return false;
  value = static_cast<std::int16_t>(negative ? -number : number);
  pos = i;
  return true;
}

}  // namespace

int read_window_numbers(std::string_view line, WindowNumbers& numbers) {
  const std::string_view s = line.substr(0, kWindowChars);
  std::size_t pos = 0;
  int read = 0;
  for (std::int16_t& number : numbers) {
    if (read > 0) {
      if (pos >= s.size() || s[pos] != ',') break;
      ++pos;
    }
    if (!read_field(s, pos, number)) break;
    ++read;
  }
  return read;
}

std::size_t format_decimal(std::int64_t value, char* out) {
  // The magnitude as unsigned, so that the most negative value works too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t len = value < 0 ? 1 : 0;
  for (std::uint64_t rest = magnitude; rest >= 10; rest /= 10) ++len;
  ++len;
  // Digits from the last one back, straight into place.
  char* at = out + len;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out[0] = '-';
  return len;
}

}  // namespace stage1
