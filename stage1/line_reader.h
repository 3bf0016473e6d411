// line_reader.h - the help source, line by line, with line numbers and the
// line length limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace stage1 {

// A line holds at most this many characters (the line buffer's 2000 bytes
// less the terminating NUL).
constexpr std::size_t kMaxLineLen = 1999;

class LineReader {
 public:
  explicit LineReader(platform::TextReader& source);

  // Reads the next line. kTooLong for a line longer than kMaxLineLen.
  platform::LineStatus next();

  // The current line as the line buffer holds it: up to its first NUL byte.
  std::string_view line() const { return line_view_; }
  // The 1-based number of the current line in the help source.
  long number() const { return number_; }

 private:
  platform::TextReader& source_;
  std::string_view line_view_;
  long number_ = 0;
};

}  // namespace stage1
