// numbers.cpp - window line numbers and decimal output.
#include "stage1/numbers.h"

#include <algorithm>

namespace stage1 {

namespace {

constexpr int kFieldWidth = 2;
constexpr std::size_t kWindowFields = 4;

// The white space that a "%d" conversion skips: blank, TAB, LF, VT, FF, CR.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One "%2d" field from `at`; false when no digit could be read.
bool read_field(const char*& at, const char* end, std::int16_t& value) {
  if (at != end && is_digit(*at)) {
    // The usual field: one or two digits, nothing before them.
    int number = *at++ - '0';
    if (at != end && is_digit(*at)) number = number * 10 + (*at++ - '0');
    value = static_cast<std::int16_t>(number);
    return true;
  }
  while (at != end && is_space(*at)) ++at;
  const char* p = at;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const digits_end = std::min(end, at + kFieldWidth);
  const char* const first_digit = p;
  int number = 0;
  for (; p < digits_end && is_digit(*p); ++p) number = number * 10 + (*p - '0');
  if (p == first_digit) return false;
  value = static_cast<std::int16_t>(negative ? -number : number);
  at = p;
  return true;
}

}  // namespace

int read_window_numbers(std::string_view line, WindowNumbers& numbers) {
  const char* at = line.data();
  const char* const end = at + std::min(line.size(), kWindowChars);
  std::size_t read = 0;
  for (; read < kWindowFields; ++read) {
    if (read > 0) {
      if (at == end || *at != ',') break;
      ++at;
    }
    if (!read_field(at, end, numbers[read])) break;
  }
  return static_cast<int>(read);
}

}  // namespace stage1
