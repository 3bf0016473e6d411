// record_scan.cpp - whole help records scanned straight from the buffer.
#include "stage1/record_scan.h"

#include <algorithm>
#include <cstring>

namespace stage1 {

namespace {

constexpr char kTerminator = 1;

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Whether any byte of the word equals c: XOR leaves a zero byte there.
bool has_byte(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & kHighBits) != 0;
}

}  // namespace

// One line: its characters and whether it ends in CR LF or in an LF alone.
struct RecordScanner::Line {
  const char* begin;
  std::size_t len;
  bool crlf;
};

// The next line; false when its line feed is not in the bytes or it is longer
// than the quick path takes. The line feed is looked for only as far as the
// longest line that the quick path takes and its CR LF. Inlined (it runs
// once per line): a call per line made the whole compilation 8% slower.
[[gnu::always_inline]] inline bool RecordScanner::take_line(Line& line) {
  const std::size_t reach = std::min(static_cast<std::size_t>(end_ - at_), kMaxTextLineLen + 2);
  const auto* lf = static_cast<const char*>(std::memchr(at_, '\n', reach));
  if (lf == nullptr) return false;
  line.begin = at_;
  line.crlf = lf != at_ && lf[-1] == '\r';
  line.len = static_cast<std::size_t>(lf - at_) - (line.crlf ? 1 : 0);
  at_ = lf + 1;
  return line.len <= kMaxTextLineLen;
}

bool RecordScanner::next(ScannedRecord& record) {
  const char* const begin = at_;
  Line line;
  if (!take_line(line)) return false;
  record = ScannedRecord{};
  record.key = key_of({line.begin, line.len});
  if (!take_line(line)) return false;
  record.window = {line.begin, line.len};
  record.lines = 2;
  if (!scan_text(record)) return false;
  record.size = static_cast<std::size_t>(at_ - begin);
  return true;
}

// The text lines up to the terminator line: their length, longest line and
// line ends go to `record`.
bool RecordScanner::scan_text(ScannedRecord& record) {
  const char* const text_begin = at_;
  const char* text_end = at_;
  Line line;
  bool first = true;
  bool previous_crlf = true;
  for (;;) {
    if (!take_line(line)) return false;
    ++record.lines;
    if (line.len > 0 && line.begin[0] == kTerminator) break;
    record.len += static_cast<std::int32_t>(line.len) + (first ? 0 : 2);
    if (record.len > kMaxTextLen) return false;
    record.longest = std::max(record.longest, static_cast<std::int32_t>(line.len));
    // Only the line ends between text lines go to the store.
    if (!first && !previous_crlf) record.lone_lf = true;
    previous_crlf = line.crlf;
    text_end = line.begin + line.len;
    first = false;
  }
  record.text = {text_begin, static_cast<std::size_t>(text_end - text_begin)};
  return true;
}

bool read_plain_window(const char* line, WindowNumbers& numbers) {
  WindowNumbers read{};
  const char* at = line;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (i > 0 && *at++ != ',') return false;
    if (!is_digit(*at)) return false;
    int number = *at++ - '0';
    if (is_digit(*at)) number = number * 10 + (*at++ - '0');
    read[i] = static_cast<std::int16_t>(number);
  }
  // Four fields of at most two digits and three commas take at most the 11
  // characters that count, so nothing past them was looked at.
  numbers = read;
  return true;
}

// Eight bytes a step up to the word that holds a blank or TAB, then byte by
// byte.
std::string_view key_of(std::string_view line) {
  std::size_t n = 0;
  for (; n + sizeof(std::uint64_t) <= line.size(); n += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + n, sizeof word);
    if (has_byte(word, ' ') || has_byte(word, '\t')) break;
  }
  while (n < line.size() && line[n] != ' ' && line[n] != '\t') ++n;
  return {line.data(), n};
}

}  // namespace stage1
