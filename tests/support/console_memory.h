// console_memory.h - the in-memory console of the tests: 25 x 80 cells, a
// cursor, keys typed ahead and keys that arrive only while the program waits,
// and a record of the screen at every such wait.
#pragma once

#include <array>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console.h"

namespace testing_support {

using platform::CursorPos;
using platform::Key;
using platform::KeyKind;

class MemoryConsole : public platform::Console {
 public:
  struct Snapshot {
    std::string row0;
    std::string row1;
    CursorPos cursor;
  };

  MemoryConsole();

  // Back to the state of a new console: blank screen, cursor at the top
  // left, no keys, no waits (for a fuzz target that keeps one for every
  // input).
  void reset();

  void move_to(int row, int col) override;
  void blank_row(int row) override;
  void write(std::string_view text) override;
  void save_cursor() override;
  void restore_cursor() override;

  // Fills every cell with `c`, to show which cells the program blanks.
  void fill(char c);
  // Keys waiting before the program looks (typed ahead).
  void type_ahead(std::initializer_list<Key> keys);
  // Keys that arrive one at a time, each when the program waits for a key.
  // When they run out the key input has ended.
  void on_wait(std::initializer_list<Key> keys);

  const std::string& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
  CursorPos cursor() const { return cursor_; }
  // The screen at each wait for a key, before the key arrived.
  const std::vector<Snapshot>& waits() const { return waits_; }
  std::size_t keys_left() const { return scripted_.size(); }

 protected:
  void fetch_keys() override {}
  Key wait_key() override;

 private:
  std::array<std::string, platform::kScreenRows> rows_;
  CursorPos cursor_;
  CursorPos saved_;
  std::deque<Key> scripted_;
  std::vector<Snapshot> waits_;
};

// Key helpers for scripts.
Key char_key(char c);
Key kind_key(KeyKind kind);

}  // namespace testing_support
