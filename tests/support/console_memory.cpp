// console_memory.cpp - the in-memory console of the tests.
#include "support/console_memory.h"

#include "platform/signals.h"

namespace testing_support {

MemoryConsole::MemoryConsole() { fill(' '); }

void MemoryConsole::reset() {
  // The first two members are the screen and cursor, the last three the keys and the record;
  // type_ahead_ is inherited from the base class.
  fill(' ');
  cursor_ = {};
  saved_ = {};
  type_ahead_.clear();
  scripted_.clear();
  waits_.clear();
}

void MemoryConsole::move_to(int row, int col) { cursor_ = {row, col}; }

void MemoryConsole::blank_row(int row) { rows_[static_cast<std::size_t>(row)].assign(platform::kScreenColumns, ' '); }

void MemoryConsole::write(std::string_view text) {
  for (char c : text) {
    // Line ends only move the cursor, so the cell under it keeps its character. The cursor must be
    // inside the screen here, as the index is unchecked.
    if (c != '\r' && c != '\n') {
      rows_[static_cast<std::size_t>(cursor_.row)][static_cast<std::size_t>(cursor_.col)] = c;
    }
    cursor_ = platform::advance(cursor_, c);
  }
}

void MemoryConsole::save_cursor() { saved_ = cursor_; }
void MemoryConsole::restore_cursor() { cursor_ = saved_; }

void MemoryConsole::fill(char c) {
  for (auto& r : rows_) r.assign(platform::kScreenColumns, c);
}

void MemoryConsole::type_ahead(std::initializer_list<Key> keys) { type_ahead_.insert(type_ahead_.end(), keys); }

void MemoryConsole::on_wait(std::initializer_list<Key> keys) { scripted_.insert(scripted_.end(), keys); }

Key MemoryConsole::wait_key() {
  // Recorded before the script is looked at, so the wait that finds no keys left and returns
  // kEnded also counts in waits().
  waits_.push_back({rows_[0], rows_[1], cursor_});
  if (scripted_.empty()) return kind_key(KeyKind::kEnded);
  const Key key = scripted_.front();
  scripted_.pop_front();
  // A scripted signal also raises the termination request, so code that checks the request sees it
  // as well as the key.
  if (key.kind == KeyKind::kSignal) platform::request_termination();
  return key;
}

Key char_key(char c) {
  Key key;
  // Uses the platform's own decoder, so a scripted byte gets the same kind as there.
  platform::decode_key(std::string_view(&c, 1), true, key);
  return key;
}

Key kind_key(KeyKind kind) { return Key{kind, 0}; }

}  // namespace testing_support
