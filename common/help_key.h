// help_key.h - the help key rule: a key line's key is the line up to its
// first blank or TAB, and a help key is three unsigned decimal numbers
// separated by commas, each of at least one digit and at most as many as
// its column holds (Viewset, Window, Field: 2, 4 and 3), nothing else.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/bytes.h"

namespace common {

// The key of a key line: the line up to its first blank or TAB, the whole
// line when it has none. It is looked for eight bytes a step; with
// `readable_past_end` the 7 bytes after the line may be read as well (a
// line handed out by a text reader, which reads ahead), which spares the
// last step a copy. A blank or TAB past the line's end does not count;
// unless those bytes may be read, the last step takes NUL bytes for them,
// which end no key.
inline std::string_view key_of_line(std::string_view line, bool readable_past_end = false) {
  constexpr std::size_t kStep = sizeof(std::uint64_t);
  for (std::size_t n = 0; n < line.size(); n += kStep) {
    std::uint64_t word;
    if (readable_past_end || line.size() - n >= kStep) {
      word = load_le64(line.data() + n);
    } else {
      char tail[kStep] = {};
      std::memcpy(tail, line.data() + n, line.size() - n);
      word = load_le64(tail);
    }
    const std::uint64_t stops = bytes_equal(word, ' ') | bytes_equal(word, '\t');
    if (stops != 0) {
      return line.substr(0, std::min(line.size(), n + static_cast<std::size_t>(std::countr_zero(stops)) / 8));
    }
  }
  return line;
}

// The words after a key on its key line, from the bytes that follow the
// key: without the blanks and TABs before them ("Customer name" of
// "  Customer name"). The application reads none of it.
inline std::string_view key_line_title(std::string_view after_key) {
  while (!after_key.empty() && (after_key.front() == ' ' || after_key.front() == '\t')) after_key.remove_prefix(1);
  return after_key;
}

struct HelpKey {
  long viewset = 0;
  long window = 0;
  long field = 0;
};

bool is_help_key(std::string_view key);
// The key's three numbers, or nothing when it is not a help key.
std::optional<HelpKey> parse_help_key(std::string_view key);

// Whether each number lies within 0 and its column's largest.
bool key_numbers_fit(long viewset, long window, long field);

}  // namespace common
