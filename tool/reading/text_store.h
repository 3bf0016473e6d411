// text_store.h - the text store read by offset and length, read-only and
// shared, through a window of the file kept in memory (records in table
// order ask for stretches one after the other).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace tool {

class TextStore {
 public:
  // nullptr with `error` set when the file cannot be opened.
  static std::unique_ptr<TextStore> open(const std::string& dos_path, std::string& error);

  std::uint64_t size() const { return size_; }
  // The bytes of [offset, offset + len) that lie in the store: fewer when it
  // ends first, none when the stretch starts past its end. Valid until the
  // next call.
  std::string_view read(std::uint64_t offset, std::size_t len);
  bool read_failed() const { return read_failed_; }

 private:
  TextStore(platform::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  platform::File file_;
  std::uint64_t size_;
  std::vector<char> window_;
  std::uint64_t window_at_ = 0;
  bool read_failed_ = false;
};

// A help text's lines: split at each CR LF, the bytes between as they are.
// A text of no bytes has no lines.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace tool
