// line_reader.cpp - help source lines.
#include "stage1/line_reader.h"

#include <cstring>

namespace stage1 {

LineReader::LineReader(platform::TextReader& source) : source_(source) { line_.reserve(kMaxLineLen + 2); }

platform::LineStatus LineReader::next() {
  const platform::LineStatus status = source_.read_line(line_, kMaxLineLen);
  if (status != platform::LineStatus::kEnd) ++number_;
  // The line is a NUL-terminated string: a NUL byte ends it early.
  const void* nul = std::memchr(line_.data(), '\0', line_.size());
  const std::size_t len = nul == nullptr ? line_.size() : static_cast<std::size_t>(static_cast<const char*>(nul) - line_.data());
  line_view_ = std::string_view(line_.data(), len);
  return status;
}

}  // namespace stage1
