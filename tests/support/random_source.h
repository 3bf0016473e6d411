// random_source.h - help sources of random records in the forms users
// write, for the tests that build them through two ways and compare; and
// the parts of a help table file that two builds must share (all but the
// header's date). Header-only.
#pragma once

#include <algorithm>
#include <random>
#include <string>

namespace testing_support {

// The records of a table file: everything after the header, whose date
// bytes are the only ones allowed to differ.
inline std::string records_of(const std::string& table) { return table.size() < 354 ? table : table.substr(354); }

inline std::string header_without_date(const std::string& table) {
  std::string h = table.substr(0, std::min<std::size_t>(table.size(), 354));
  if (h.size() > 3) h.replace(1, 3, "...");
  return h;
}

// A help source of random records in the forms users write: remarks after
// keys, window lines with fewer numbers (kept from the record before) or
// with text after the 11th character, corners past 99 (cut by the table),
// empty texts, empty lines, lone CRs, bytes above 127, lines that begin with
// '*' after the first record, keys that are no numbers.
inline std::string random_source(std::mt19937& rng) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string s;
  for (int i = pick(0, 2); i > 0; --i) s += "* comment " + std::to_string(i) + "\r\n";
  const int records = pick(0, 12);
  for (int r = 0; r < records; ++r) {
    switch (pick(0, 9)) {
      case 0:
        s += "HE," + std::to_string(pick(0, 9999)) + "," + std::to_string(pick(0, 999));
        break;
      case 1:
        s += "*" + std::to_string(pick(0, 9)) + ",1,1";
        if (r == 0) s.erase(s.size() - 6, 1);  // the first key line would be a comment
        break;
      default:
        s += std::to_string(pick(0, 99)) + "," + std::to_string(pick(0, 9999)) + "," + std::to_string(pick(0, 999));
    }
    if (pick(0, 2) == 0) s += pick(0, 1) ? "\tremark" : " remark";
    s += "\r\n";
    const int top = pick(-9, 30);
    const int left = pick(-9, 90);
    switch (pick(0, 5)) {
      case 0:
        s += std::to_string(top) + "," + std::to_string(left) + "\r\n";  // the rest kept
        break;
      case 1:
        s += std::to_string(top) + "," + std::to_string(left) + "," + std::to_string(pick(1, 99)) + "," +
             std::to_string(pick(1, 99)) + " window text\r\n";
        break;
      default:
        s += std::to_string(top) + "," + std::to_string(left) + "," + std::to_string(pick(1, 20)) + "," +
             std::to_string(pick(1, 60)) + "\r\n";
    }
    for (int l = pick(0, 5); l > 0; --l) {
      std::string line;
      for (int k = pick(0, 50); k > 0; --k) {
        const int kind = pick(0, 19);
        if (kind == 0) {
          line += '\r';
        } else if (kind == 1) {
          line += static_cast<char>(pick(128, 255));
        } else {
          line += static_cast<char>(pick(32, 126));
        }
      }
      if (!line.empty() && line.front() == '*' && r == 0) line.front() = '+';
      s += line + "\r\n";
    }
    s += pick(0, 3) ? "\x01\r\n" : "\x01 end of text\r\n";
  }
  return s;
}

}  // namespace testing_support
