// checks.h - the findings of `check`, for help libraries and help sources.
// Records are checked one at a time as they stream past; the only things
// kept from record to record are the set of keys seen (a hash set of 32-bit
// slots, at most half full: 4 to 8 bytes a key) and where the texts so far
// end.
#pragma once

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decimal.h"
#include "common/help_key.h"
#include "stage1/compile.h"
#include "tool/check/findings.h"
#include "tool/reading/display_text.h"
#include "tool/reading/help_record.h"
#include "tool/reading/help_table.h"
#include "tool/reading/library.h"
#include "tool/reading/window.h"

namespace tool {

// Above these a text or the text store is near what stage one refuses
// (nine tenths of its limit), which draws a note.
constexpr std::int64_t kTextNearLimit = std::int64_t{stage1::kMaxTextLen} / 10 * 9;
constexpr std::int64_t kStoreNearLimit = std::int64_t{stage1::kMaxStoreLen} / 10 * 9;

// The keys seen so far, for "the same key twice". Keys of three unsigned
// numbers only (others cannot be told apart by number).
class KeySet {
 public:
  // True when the key was new.
  bool insert(std::uint64_t key);

 private:
  void grow();
  std::vector<std::uint32_t> slots_;  // key + 1; 0 marks a free slot
  std::size_t used_ = 0;
};

// The key as one number below 10^9, nullopt when a part is no unsigned
// number of the column's width.
std::optional<std::uint64_t> packed_key(std::optional<long> viewset, std::optional<long> window,
                                        std::optional<long> field);
// The same for numbers that fit their columns, as a help key's do.
std::uint64_t packed_key(const common::HelpKey& key);

// Appends the decimal digits of `value` (and its sign): messages are built
// by appends into a buffer that is kept from finding to finding.
inline void append_number(std::string& out, long long value) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A message of literal words and numbers built in place, for the findings
// that may come every few records: the pieces go in without a call each.
// Room for 240 characters, which such a message never needs.
class NumberedMessage {
 public:
  template <std::size_t N>
  NumberedMessage& operator<<(const char (&words)[N]) {
    static_assert(N - 1 <= 120);
    std::memcpy(at_, words, N - 1);
    at_ += N - 1;
    return *this;
  }
  NumberedMessage& operator<<(long long value) {
    if (value >= INT32_MIN && value <= INT32_MAX) {
      at_ += common::format_decimal(static_cast<std::int32_t>(value), at_);
    } else {
      at_ = std::to_chars(at_, at_ + 24, value).ptr;
    }
    return *this;
  }
  std::string_view text() const { return {buf_, static_cast<std::size_t>(at_ - buf_)}; }

 private:
  char buf_[384];
  char* at_ = buf_;
};

// How a window shows its text: a window off the screen, empty, text wider
// or longer than its inside, bytes the code page cannot show. Each finding
// goes to `out` with its code, its message (valid for the call), the index
// of the text line it is about (from 0) and the 1-based byte column in it,
// or -1 and 1 for the window and the text as a whole.
using WindowFindingSink = std::function<void(Code code, std::string_view message, long text_line, long column)>;

// The same for a text handed over line by line, as a compile reads it or
// as text_lines() splits it: each line is looked at once, as it comes.
class TextCheck {
 public:
  explicit TextCheck(TextDecoder& decoder) : decoder_(&decoder), scan_(decoder) {}

  // Starts on a text of this window.
  void begin(const Window& window);
  // Inline: it runs for every text line of a source.
  void add_line(std::string_view line) {
    const std::size_t width = decoder_->width(line);
    widest_ = std::max(widest_, width);
    if (wide_line_ < 0 && inside_cols_ >= 0 && static_cast<long>(width) > inside_cols_) note_wide(line, width);
    scan_.add_line(line);
    ++lines_;
    bytes_ += line.size();
  }
  // The widest line so far, in characters.
  std::size_t widest() const { return widest_; }
  // Whether finish() would find nothing: the window on the screen and the
  // text inside it, every byte shown.
  bool clean() const {
    return !window_.empty() && window_.fits() && lines_ <= std::max(0L, window_.inside_rows()) && wide_line_ < 0 &&
           scan_.shows_whole();
  }
  // The findings of the window and the text, in the order of the checks.
  void finish(const WindowFindingSink& out);

 private:
  void note_wide(std::string_view line, std::size_t width);

  TextDecoder* decoder_;
  TextDecoder::Scan scan_;
  Window window_;
  long inside_cols_ = -1;  // the window's inside columns; -1 for an empty window
  long lines_ = 0;
  std::size_t bytes_ = 0;
  std::size_t widest_ = 0;
  long wide_line_ = -1;         // the first line wider than the inside, and
  std::size_t wide_width_ = 0;  // its width and the column after the inside
  long wide_column_ = 0;
  std::string message_;
};

void check_window_and_text(const Window& window, std::string_view text, TextDecoder& decoder,
                           const WindowFindingSink& out);

// The checks of a help library. Findings come in the order of the file:
// the table's, then each record's, then those about the whole.
struct LibraryFinding {
  std::string file;                // "helptext.dbf", "helptext.txt", "SHOP.hl2"
  LibraryFile where = kTableFile;  // which of them
  std::uint32_t record = 0;        // 0 for the file as a whole
  std::string key;                 // in caret notation
  Code code = Code::kRefused;
  std::string message;
};
// "helptext.dbf: record 3 (key 1,2,3): message" or "helptext.txt: message".
std::string format_finding(const LibraryFinding& finding);

class LibraryChecker {
 public:
  using Sink = std::function<void(const LibraryFinding&)>;
  LibraryChecker(OpenLibrary& lib, TextDecoder& decoder, Sink sink);

  // Findings about the table as a whole, before any record.
  void check_table();
  void check_record(const HelpRecord& record);
  // Findings after the last record: the end of the text store, an index
  // file left beside the library.
  void finish();

  std::uint64_t count() const { return count_; }

 private:
  void report(const HelpRecord* record, LibraryFile where, Code code, std::string message);
  void check_cells(const HelpRecord& record);
  void check_stretch(const HelpRecord& record);

  OpenLibrary& lib_;
  TextDecoder& decoder_;
  Sink sink_;
  std::string files_[3];  // each file as the findings name it
  TextCheck text_check_;
  KeySet keys_;
  std::uint64_t text_end_ = 0;  // the furthest end of a text so far
  std::uint32_t text_end_record_ = 0;
  std::uint64_t count_ = 0;
};

// The checks of an open help library, each finding to the sink as it is
// found, the file by LibraryFile. False after a message on standard error
// when a file of the library cannot be read.
bool check_library(OpenLibrary& lib, TextDecoder& decoder, FindingSink& sink);

}  // namespace tool
