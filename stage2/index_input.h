// index_input.h - the bytes that the import reads: the index file, or index
// lines held in memory (the help library tool builds a table from lines it
// compiled without writing an index file).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/file.h"

namespace stage2 {

class IndexInput {
 public:
  IndexInput() = default;
  // The index file as opened (an empty File: no input, as a skipped open).
  // Not explicit: wherever an input is taken, the opened index file is one.
  IndexInput(platform::File file) : file_(std::move(file)) {}
  // Lines in memory, which must outlive the input.
  static IndexInput from_memory(std::string_view lines) {
    IndexInput in;
    in.lines_ = lines;
    in.in_memory_ = true;
    return in;
  }

  bool is_open() const { return in_memory_ || file_.is_open(); }
  // Up to len bytes: the count, 0 at the end, -1 on failure (File::
  // read_unless_terminated, which SIGTERM and SIGHUP cut short).
  long read(void* buf, std::size_t len) {
    if (!in_memory_) return file_.read_unless_terminated(buf, len);
    const std::size_t n = std::min(len, lines_.size());
    std::memcpy(buf, lines_.data(), n);
    lines_.remove_prefix(n);
    return static_cast<long>(n);
  }
  int last_error() const { return in_memory_ ? 0 : file_.last_error(); }

 private:
  platform::File file_;
  std::string_view lines_;
  bool in_memory_ = false;
};

}  // namespace stage2
