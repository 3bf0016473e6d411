// case_names.cpp - test names from case names.
#include "support/case_names.h"

namespace testing_support {

std::string test_name(std::string_view words) {
  std::string name;
  bool word_start = true;
  for (const char c : words) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool keep = lower || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A run of dropped bytes starts one new word, and digits end the word start too: "2nd  try"
    // gives "2ndTry". "a-b" and "a b" both become "AB".
    if (!keep) {
      word_start = true;
      continue;
    }
    name += word_start && lower ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

}  // namespace testing_support
