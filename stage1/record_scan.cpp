// record_scan.cpp - whole help records scanned straight from the buffer.
#include "stage1/record_scan.h"

#include <algorithm>
#include <cstring>

namespace stage1 {

namespace {

constexpr char kTerminator = 1;

// One line of the buffer: its characters and where the next line begins.
struct Line {
  const char* begin;
  std::size_t len;    // without the line end
  bool crlf;          // it ends in CR LF, not in an LF alone
  const char* next;
};

// The line at `at`, found by its line feed, which is looked for only as far
// as the longest line that the quick path takes and its CR LF. False when
// the line feed is not there.
bool take_line(const char* at, const char* end, Line& line) {
  const std::size_t reach = std::min(static_cast<std::size_t>(end - at), kMaxTextLineLen + 2);
  const auto* lf = static_cast<const char*>(std::memchr(at, '\n', reach));
  if (lf == nullptr) return false;
  line.begin = at;
  line.crlf = lf != at && lf[-1] == '\r';
  line.len = static_cast<std::size_t>(lf - at) - (line.crlf ? 1 : 0);
  line.next = lf + 1;
  return line.len <= kMaxTextLineLen;
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Whether any byte of the word equals c: XOR leaves a zero byte there.
bool has_byte(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & kHighBits) != 0;
}

// The text lines from `at` up to the terminator line: their length, longest
// line and line ends go to `record`; false as for scan_record.
bool scan_text(const char* at, const char* end, ScannedRecord& record) {
  Line line;
  bool first = true;
  bool previous_crlf = true;
  const char* text_end = at;
  for (;; at = line.next) {
    if (!take_line(at, end, line)) return false;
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
  record.text = {record.text.data(), static_cast<std::size_t>(text_end - record.text.data())};
  record.size = static_cast<std::size_t>(line.next - record.key.data());
  return true;
}

}  // namespace

bool scan_record(std::string_view bytes, ScannedRecord& record) {
  const char* const end = bytes.data() + bytes.size();
  Line line;
  if (!take_line(bytes.data(), end, line)) return false;
  record = ScannedRecord{};
  record.key = key_of({line.begin, line.len});
  if (!take_line(line.next, end, line)) return false;
  record.window = {line.begin, line.len};
  record.lines = 2;
  record.text = {line.next, 0};
  return scan_text(line.next, end, record);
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
