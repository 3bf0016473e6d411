// line_reader.cpp - help source lines.
#include "stage1/line_reader.h"

#include <cstring>

namespace stage1 {

LineReader::LineReader(platform::TextReader& source) : source_(source) {}

platform::LineStatus LineReader::next() {
  std::string_view line;
  const platform::LineStatus status = source_.read_line(line, kMaxLineLen);
  if (status != platform::LineStatus::kEnd) ++number_;
  // The line buffer holds a NUL-terminated string: a NUL byte ends it early.
  const void* nul = source_.line_has_nul() ? std::memchr(line.data(), '\0', line.size()) : nullptr;
  if (nul != nullptr) line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
  line_view_ = line;
  return status;
}

}  // namespace stage1
