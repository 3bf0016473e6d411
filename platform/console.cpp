// console.cpp - what the three console faces share: cursor movement and the
// type-ahead.
#include "platform/console.h"

namespace platform {

CursorPos advance(CursorPos pos, char byte) {
  if (byte == '\r') {
    pos.col = 0;
    return pos;
  }
  if (byte != '\n' && ++pos.col < kScreenColumns) return pos;
  if (byte != '\n') pos.col = 0;
  pos.row = (pos.row + 1) % kScreenRows;
  return pos;
}

Key Console::read_key() {
  if (type_ahead_.empty()) fetch_keys();
  if (!type_ahead_.empty()) {
    const Key key = type_ahead_.front();
    type_ahead_.pop_front();
    return key;
  }
  return wait_key();
}

std::deque<Key>& Console::waiting_keys() {
  fetch_keys();
  return type_ahead_;
}

}  // namespace platform
