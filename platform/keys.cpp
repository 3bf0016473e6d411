// keys.cpp - key decoding. Escape sequences that the terminals send:
//   ESC [ params final   CSI: cursor keys, F5..F12, Home, Insert, ... (final
//                        byte 0x40..0x7E; ESC [ [ A..E is the Linux console's F1..F5)
//   ESC O x              SS3: F1..F4, keypad cursor keys
//   ESC c, ESC C         Alt-C
//   ESC x                another Alt key: one other key
#include "platform/keys.h"

#include <chrono>

#include "common/bytes.h"

namespace platform {

namespace {

constexpr char kCtrlCByte = 3;
constexpr char kCtrlSByte = 19;

bool is_csi_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

Key single_byte_key(char c) {
  switch (c) {
    case '\r':
    case '\n':
      return {KeyKind::kEnter, c};
    case kCtrlCByte:
      return {KeyKind::kCtrlC, c};
    case kCtrlSByte:
      return {KeyKind::kCtrlS, c};
    case kEscByte:
      return {KeyKind::kEsc, c};
    default:
      return {KeyKind::kChar, c};
  }
}

// The length of the CSI sequence at the start of `bytes` (which begins with
// ESC [), or 0 when it has not ended within `bytes`.
std::size_t csi_length(std::string_view bytes) {
  std::size_t i = 2;
  if (i < bytes.size() && bytes[i] == '[') {  // ESC [ [ x
    return bytes.size() > 3 ? 4 : 0;
  }
  for (; i < bytes.size(); ++i) {
    if (is_csi_final(static_cast<unsigned char>(bytes[i]))) return i + 1;
  }
  return 0;
}

// The cursor or paging key of a whole CSI (ESC [ params final) or SS3
// (ESC O final) sequence: A B C D arrows, H F Home End, P F1, and the VT
// forms ESC [ n ~ (1 and 7 Home, 4 and 8 End, 5 PageUp, 6 PageDown, 11 F1).
Move move_of(std::string_view seq) {
  if (seq.size() < 3) return Move::kNone;
  const char final_byte = seq.back();
  const std::string_view params = seq.substr(2, seq.size() - 3);
  if (final_byte == '~') {
    if (params == "1" || params == "7") return Move::kHome;
    if (params == "4" || params == "8") return Move::kEnd;
    if (params == "5") return Move::kPageUp;
    if (params == "6") return Move::kPageDown;
    if (params == "11") return Move::kF1;
    return Move::kNone;
  }
  if (!params.empty() && params != "1") return Move::kNone;  // a modifier: Shift-Up and the like
  switch (final_byte) {
    case 'A':
      return Move::kUp;
    case 'B':
      return Move::kDown;
    case 'C':
      return Move::kRight;
    case 'D':
      return Move::kLeft;
    case 'H':
      return Move::kHome;
    case 'F':
      return Move::kEnd;
    case 'P':
      return Move::kF1;
    default:
      return Move::kNone;
  }
}

std::size_t decode_escape(std::string_view bytes, bool complete, Key& key) {
  if (bytes.size() == 1) {
    if (!complete) return 0;
    key = {KeyKind::kEsc, kEscByte};
    return 1;
  }
  const char second = bytes[1];
  if (second == kEscByte) {  // ESC ESC: the first one stands alone
    key = {KeyKind::kEsc, kEscByte};
    return 1;
  }
  if (second == 'c' || second == 'C') {
    key = {KeyKind::kAltC, second};
    return 2;
  }
  key = {KeyKind::kOther, second};
  if (second == '[') {
    const std::size_t len = csi_length(bytes);
    if (len != 0 && bytes[2] != '[') key.move = move_of(bytes.substr(0, len));
    if (len == 4 && bytes[2] == '[' && bytes[3] == 'A') key.move = Move::kF1;  // the Linux console's F1
    if (len != 0) return len;
    return complete ? bytes.size() : 0;
  }
  if (second == 'O') {
    if (bytes.size() >= 3) {
      key.move = move_of(bytes.substr(0, 3));
      return 3;
    }
    return complete ? bytes.size() : 0;
  }
  return 2;
}

}  // namespace

std::size_t decode_key(std::string_view bytes, bool complete, Key& key) {
  if (bytes.empty()) return 0;
  if (bytes[0] == kEscByte) return decode_escape(bytes, complete, key);
  key = single_byte_key(bytes[0]);
  return 1;
}

namespace {

// The decimal number at bytes[at], at most four digits; -1 when none.
int number_at(std::string_view bytes, std::size_t& at) {
  int value = -1;
  for (int digits = 0; at < bytes.size() && common::is_digit(bytes[at]) && digits < 4; ++digits, ++at) {
    value = (value < 0 ? 0 : value * 10) + (bytes[at] - '0');
  }
  return value;
}

}  // namespace

std::size_t find_cursor_report(std::string_view bytes, std::size_t& len, CursorReport& report) {
  for (std::size_t start = bytes.find(kEscByte); start != std::string_view::npos;
       start = bytes.find(kEscByte, start + 1)) {
    std::size_t at = start + 1;
    if (at >= bytes.size() || bytes[at] != '[') continue;
    ++at;
    const int row = number_at(bytes, at);
    if (row < 0 || at >= bytes.size() || bytes[at] != ';') continue;
    ++at;
    const int col = number_at(bytes, at);
    if (col < 0 || at >= bytes.size() || bytes[at] != 'R') continue;
    len = at + 1 - start;
    report = {row, col};
    return start;
  }
  return std::string_view::npos;
}

// ---- Reading keys from a descriptor (KeyReader::fill is the OS face) ----

std::optional<CursorReport> KeyReader::cursor_report(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t len = 0;
    CursorReport report;
    const std::size_t at = find_cursor_report(pending_, len, report);
    if (at != std::string::npos) {
      pending_.erase(at, len);
      return report;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const Fill got = fill(static_cast<int>(left));
    if (got == Fill::kEnded || got == Fill::kSignal) break;
  }
  late_report_ = !ended_;
  return std::nullopt;
}

bool KeyReader::take(bool complete, Key& key) {
  if (late_report_) {
    std::size_t len = 0;
    CursorReport report;
    if (find_cursor_report(pending_, len, report) == 0) {
      pending_.erase(0, len);
      late_report_ = false;
    }
  }
  const std::size_t len = decode_key(pending_, complete, key);
  if (len == 0) return false;
  pending_.erase(0, len);
  return true;
}

void KeyReader::fetch(std::deque<Key>& out) {
  for (;;) {
    Key key;
    while (take(false, key)) out.push_back(key);
    const int timeout = pending_.empty() ? 0 : kEscWaitMs;
    const Fill got = fill(timeout);
    if (got == Fill::kGot) continue;
    while (take(true, key)) out.push_back(key);
    return;
  }
}

Key KeyReader::wait() {
  for (;;) {
    Key key;
    if (take(false, key)) return key;
    const Fill got = fill(pending_.empty() ? -1 : kEscWaitMs);
    switch (got) {
      case Fill::kGot:
        break;
      case Fill::kSignal:
        return Key{KeyKind::kSignal, 0};
      case Fill::kNothing:
        if (!pending_.empty() && take(true, key)) return key;
        break;
      case Fill::kEnded:
        if (take(true, key)) return key;
        return Key{KeyKind::kEnded, 0};
    }
  }
}

}  // namespace platform
