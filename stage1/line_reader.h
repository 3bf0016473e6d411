// line_reader.h - the help source, line by line, as the line buffer holds
// each line: at most 1,999 characters, up to its first NUL byte, with its
// 1-based line number.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/text_stream.h"

namespace stage1 {

// A line holds at most this many characters (the line buffer's 2000 bytes
// less the terminating NUL).
constexpr std::size_t kMaxLineLen = 1999;

class LineReader {
 public:
  // `before`: how many lines of the help source come before the source's
  // first line (a compile that resumes).
  explicit LineReader(platform::TextReader& source, long before = 0) : source_(source), number_(before) {}

  // Reads the next line. kTooLong for a line longer than kMaxLineLen. The
  // line is valid until the next call. Inline: it runs once per line of the
  // help source.
  platform::LineStatus next() {
    const platform::LineStatus status = source_.read_line(line_, kMaxLineLen);
    if (status != platform::LineStatus::kEnd) ++number_;
    if (source_.line_has_nul()) line_ = line_.substr(0, std::strlen(line_.data()));
    return status;
  }

  // The current line as the line buffer holds it: up to its first NUL byte.
  std::string_view line() const { return line_; }
  // The 1-based number of the current line in the help source.
  long number() const { return number_; }

 private:
  platform::TextReader& source_;
  std::string_view line_;
  long number_;
};

}  // namespace stage1
