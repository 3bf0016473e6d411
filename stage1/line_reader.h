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
  // Inline: it runs once per line of the help source.
  platform::LineStatus next() {
    const platform::LineStatus status = source_.read_line(line_view_, kMaxLineLen);
    if (status != platform::LineStatus::kEnd) ++number_;
    if (source_.line_has_nul()) cut_at_nul();
    return status;
  }

  // The bytes buffered after the current line, up to the first NUL byte, for
  // taking whole lines without a call each; skip() passes over them.
  std::string_view buffered() { return source_.buffered(); }
  // The first byte of the next line, -1 at the end of the input.
  int peek() { return source_.peek(); }
  // Passes over `bytes` bytes of buffered() that hold `lines` whole lines.
  void skip(std::size_t bytes, long lines) {
    source_.skip(bytes);
    number_ += lines;
  }

  // The current line as the line buffer holds it: up to its first NUL byte.
  std::string_view line() const { return line_view_; }
  // The 1-based number of the current line in the help source.
  long number() const { return number_; }

 private:
  void cut_at_nul();

  platform::TextReader& source_;
  std::string_view line_view_;
  long number_ = 0;
};

}  // namespace stage1
