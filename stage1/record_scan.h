// record_scan.h - the quick path of the compilation: a help record that lies
// whole in the read buffer is scanned, all its lines at once, before any of
// it is written. A record that needs more care (a NUL byte, a long line, a
// text over its limit, a line end beyond the buffer) is left to the
// line-by-line path, which reads it again from its key line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stage1/compile.h"
#include "stage1/numbers.h"

namespace stage1 {

struct ScannedRecord {
  std::string_view key;     // the key line up to its first blank or TAB
  std::string_view window;  // the window line; its line feed follows in memory
  std::string_view text;    // the text lines as the source holds them, with
                            // the line ends between them
  bool lone_lf = false;     // a line end inside `text` is an LF without CR
  std::int32_t len = 0;     // the text length in the text store
  std::int32_t longest = 0;
  long lines = 0;           // lines of the record, terminator line included
  std::size_t size = 0;     // bytes of the record, up to and including the
                            // terminator line's line feed
};

// Scans help records one after the other from the start of `bytes`, which
// hold no NUL byte.
class RecordScanner {
 public:
  explicit RecordScanner(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // The next record. False when it does not end within the bytes, when one
  // of its lines is longer than kMaxTextLineLen characters or its text
  // longer than kMaxTextLen bytes; the scanner is then of no further use.
  bool next(ScannedRecord& record);

 private:
  struct Line;
  bool take_line(Line& line);
  bool scan_text(ScannedRecord& record);

  const char* at_;  // where the next line begins
  const char* end_;
};

// Reads the usual window line, four fields of one or two digits separated by
// commas, into `numbers`. False, with `numbers` unchanged, for any other
// line. `line` must be followed in memory by its line feed: the LF or the
// CR before it ends the last field, so no end is checked.
bool read_plain_window(const char* line, WindowNumbers& numbers);

// The key: the line up to its first blank or TAB.
std::string_view key_of(std::string_view line);

}  // namespace stage1
