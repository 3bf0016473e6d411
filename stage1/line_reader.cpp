// line_reader.cpp - help source lines.
#include "stage1/line_reader.h"

#include <cstring>

namespace stage1 {

LineReader::LineReader(platform::TextReader& source) : source_(source) {}

// The line buffer holds a NUL-terminated string: a NUL byte ends it early.
void LineReader::cut_at_nul() {
  const void* nul = std::memchr(line_view_.data(), '\0', line_view_.size());
  if (nul != nullptr) {
    line_view_ = line_view_.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line_view_.data()));
  }
}

}  // namespace stage1
