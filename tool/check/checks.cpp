// checks.cpp - findings about help libraries and the windows of help texts.
#include "tool/check/checks.h"

#include <algorithm>

#include "common/caret.h"
#include "common/help_columns.h"
#include "common/help_key.h"
#include "tool/check/findings.h"
#include "tool/check/source_check.h"
#include "tool/cli/output.h"
#include "tool/reading/record_view.h"
#include "tool/reading/text_store.h"

namespace tool {

using namespace std::string_view_literals;

namespace {

// The 1-based byte column of the character after the first `characters`
// of a line: bytes are characters in a code page, UTF-8 sequences in UTF-8.
long column_after(std::string_view line, long characters, bool utf8) {
  // One byte is one character here, so the character after the first 28 stands in column 29.
  if (!utf8) return characters + 1;
  std::size_t at = 0;
  // Adds up the byte lengths of the characters passed over: after one two-byte character the
  // answer is column 3. A line with fewer characters gives the column just past its end.
  for (const std::string& c : split_utf8(line)) {
    if (characters-- <= 0) break;
    at += c.size();
  }
  return static_cast<long>(at) + 1;
}

// Turns a half-open range into the inclusive one that messages show: 0 and 41 give "bytes 0 to
// 40". to_excl must be above `from`, and a 0 there would wrap.
std::string bytes_range(std::uint64_t from, std::uint64_t to_excl) {
  return "bytes " + std::to_string(from) + " to " + std::to_string(to_excl - 1);
}

}  // namespace

// ==== Keys ====

bool KeySet::insert(std::uint64_t key) {
  // Growing comes before the search, so at least half of the slots are free and the probe loop
  // below is sure to meet a 0. With 1024 slots, the insert after 512 keys grows the table.
  if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) grow();
  // The shift by one keeps key 0 apart from the 0 that marks a free slot.
  const auto stored = static_cast<std::uint32_t>(key + 1);  // keys lie below 10^9
  // The 64-bit product spreads neighbouring keys over the table. Masking with size - 1 stands in
  // for a remainder, which works only while the size is a power of two.
  std::size_t i = static_cast<std::size_t>((stored * 0x9E3779B97F4A7C15ULL) >> 20) & (slots_.size() - 1);
  while (slots_[i] != 0) {
    if (slots_[i] == stored) return false;
    // Linear probing, wrapping from the last slot to the first. Keys are never removed, so a free
    // slot proves that the key is new.
    i = (i + 1) & (slots_.size() - 1);
  }
  slots_[i] = stored;
  ++used_;
  return true;
}

// A key's slot depends on the table size, so the old entries are inserted afresh. These inserts do
// not grow the table again: the old one was at most half full and the new one has at least twice
// its slots.
void KeySet::grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(1024, old.size() * 2), 0);
  used_ = 0;
  for (const std::uint32_t stored : old) {
    if (stored != 0) insert(stored - 1);
  }
}

std::optional<std::uint64_t> packed_key(std::optional<long> viewset, std::optional<long> window,
                                        std::optional<long> field) {
  if (!viewset || !window || !field || !common::key_numbers_fit(*viewset, *window, *field)) return std::nullopt;
  return packed_key(common::HelpKey{*viewset, *window, *field});
}

std::uint64_t packed_key(const common::HelpKey& key) {
  // The three numbers side by side, each in its column's digits.
  constexpr auto kFieldSpan = static_cast<std::uint64_t>(common::cell_max(common::kFieldCell)) + 1;
  constexpr auto kWindowSpan = static_cast<std::uint64_t>(common::cell_max(common::kWindowCell)) + 1;
  return (static_cast<std::uint64_t>(key.viewset) * kWindowSpan + static_cast<std::uint64_t>(key.window)) * kFieldSpan +
         static_cast<std::uint64_t>(key.field);
}

// ==== Windows and their texts ====

void TextCheck::begin(const Window& window) {
  window_ = window;
  inside_cols_ = window.empty() ? -1 : std::max(0L, window.inside_columns());
  scan_ = TextDecoder::Scan(*decoder_);
  lines_ = 0;
  bytes_ = 0;
  widest_ = 0;
  wide_line_ = -1;
}

void TextCheck::note_wide(std::string_view line, std::size_t width) {
  wide_line_ = lines_;
  wide_width_ = width;
  wide_column_ = column_after(line, inside_cols_, decoder_->code_page() == platform::kCodePageUtf8);
}

void TextCheck::finish(const WindowFindingSink& out) {
  if (window_.empty()) {
    message_.assign("window "sv).append(window_.text());
    message_.append(" is empty: its bottom row or right column lies before its top row or left column"sv);
    out(Code::kWindowNoSize, message_, -1, 1);
  } else if (!window_.fits()) {
    message_.assign("window "sv).append(window_.text());
    message_.append(" does not fit the 80 x 25 screen (rows 0 to 24, columns 0 to 79)"sv);
    out(Code::kWindowOffScreen, message_, -1, 1);
  }
  // A text of no bytes has no lines, though a compile reads one empty line.
  const long lines = lines_ == 1 && bytes_ == 0 ? 0 : lines_;
  if (!window_.empty()) {
    const long inside_rows = std::max(0L, window_.inside_rows());
    const long inside_cols = std::max(0L, window_.inside_columns());
    if (lines > inside_rows) {
      NumberedMessage m;
      m << "text has " << lines;
      if (lines == 1)
        m << " line";
      else
        m << " lines";
      m << ", the window's inside " << inside_rows;
      if (inside_rows == 1)
        m << " row";
      else
        m << " rows";
      out(Code::kTextTooTall, m.text(), inside_rows, 1);
    }
    if (wide_line_ >= 0) {
      // One finding per text: the first line too wide.
      NumberedMessage m;
      m << "text line " << wide_line_ + 1 << " is " << static_cast<long long>(wide_width_)
        << " characters wide, the window's inside " << inside_cols;
      if (inside_cols == 1)
        m << " column";
      else
        m << " columns";
      out(Code::kTextTooWide, m.text(), wide_line_, wide_column_);
    }
  }
  if (const std::optional<TextDecoder::Unshowable> why = scan_.result()) {
    static constexpr Code kCodes[] = {Code::kUnshowableByte, Code::kControlByte, Code::kUtf8Text};
    out(kCodes[why->kind], why->message, why->line, why->column);
  }
}

void check_window_and_text(const Window& window, std::string_view text, TextDecoder& decoder,
                           const WindowFindingSink& out) {
  TextCheck check(decoder);
  check.begin(window);
  for_each_text_line(text, [&](std::string_view line) { check.add_line(line); });
  check.finish(out);
}

// ==== Libraries ====

std::string format_finding(const LibraryFinding& f) {
  if (f.record == 0) return f.file + ": " + f.message;
  return f.file + ": record " + std::to_string(f.record) + " (key " + f.key + "): " + f.message;
}

LibraryChecker::LibraryChecker(OpenLibrary& lib, TextDecoder& decoder, Sink sink)
    : lib_(lib),
      decoder_(decoder),
      sink_(std::move(sink)),
      files_{shown(lib.paths.table), shown(lib.paths.store), shown(lib.paths.index)},
      text_check_(decoder) {}

void LibraryChecker::report(const HelpRecord* record, LibraryFile where, Code code, std::string message) {
  LibraryFinding f;
  f.file = files_[where];
  f.where = where;
  f.code = code;
  if (record != nullptr) {
    f.record = record->number;
    f.key = common::caret_notation(record->key());
  }
  f.message = std::move(message);
  ++count_;
  sink_(f);
}

void LibraryChecker::check_table() {
  const TableInfo& info = lib_.table->info();
  for (const std::string& name : info.missing) report(nullptr, kTableFile, Code::kColumnMissing, "no column " + name);
  for (const std::string& note : info.notes) report(nullptr, kTableFile, Code::kRecordLength, note);
  const std::uint64_t expected = info.header_len + static_cast<std::uint64_t>(info.header_records) * info.record_len;
  if (info.file_size != expected && info.file_size != expected + 1) {
    report(nullptr, kTableFile, Code::kTableSize,
           "the header counts " + std::to_string(info.header_records) + " records of " +
               std::to_string(info.record_len) + " bytes (" + std::to_string(expected) +
               " bytes with the header), the file has " + std::to_string(info.file_size) + " bytes (" +
               std::to_string(info.file_records) + " whole records)");
  }
}

void LibraryChecker::check_cells(const HelpRecord& r) {
  if (r.deleted) report(&r, kTableFile, Code::kDeletedRecord, "the record is marked deleted");
  if (r.text[kViewset].empty()) {
    report(&r, kTableFile, Code::kEmptyKey,
           "empty key: a blank line before a key line gives an empty key, and the key line is then read as the "
           "window line");
    return;
  }
  for (int c = kViewset; c <= kField; ++c) {
    // A blank Window or Field (a key of fewer than three numbers, or a key
    // column of no width) is no number either: the application's lookup
    // by three numbers never finds the record.
    if (r.text[c].empty()) {
      report(&r, kTableFile, Code::kKeyNotNumbers, std::string(cell_name(c)) + " is blank");
    } else if (!r.value[c] || *r.value[c] < 0) {
      report(&r, kTableFile, Code::kKeyNotNumbers,
             std::string(cell_name(c)) + " " + common::caret_quoted(r.text[c]) + " is not an unsigned number");
    }
  }
  for (int c = kTop; c < kCells; ++c) {
    if (!r.value[c]) {
      report(&r, kTableFile, Code::kCellNotNumber,
             std::string(cell_name(c)) + " " + common::caret_quoted(r.text[c]) + " is not a number");
    } else if (c <= kRight && (*r.value[c] < 0 || *r.value[c] > 99)) {
      report(&r, kTableFile, Code::kCornerOutOfRange,
             std::string(cell_name(c)) + " " + r.text[c] + " lies outside 0..99");
    }
  }
  if (const std::optional<std::uint64_t> key = packed_key(r.value[kViewset], r.value[kWindow], r.value[kField])) {
    if (!keys_.insert(*key)) {
      report(&r, kTableFile, Code::kDuplicateKey,
             "the same key as an earlier record: the application finds only the first");
    }
  }
}

void LibraryChecker::check_stretch(const HelpRecord& r) {
  const std::optional<long> offset = r.value[kOffset];
  const std::optional<long> len = r.value[kLength];
  if (!offset || !len) return;
  if (*offset < 0 || *len < 0) {
    report(&r, kTableFile, Code::kTextOutsideStore,
           "text at " + std::to_string(*offset) + " of length " + std::to_string(*len) + " is negative");
    return;
  }
  const auto from = static_cast<std::uint64_t>(*offset);
  const std::uint64_t to = from + static_cast<std::uint64_t>(*len);
  const std::uint64_t size = lib_.store->size();
  if (to > size) {
    report(&r, kTableFile, Code::kTextOutsideStore,
           "its text, " + bytes_range(from, std::max(to, from + 1)) + ", lies outside the text store (" +
               std::to_string(size) + " bytes)");
  }
  if (*len == 0) return;
  if (from < text_end_) {
    report(&r, kTableFile, Code::kTextOverlap,
           "its text, " + bytes_range(from, to) + ", overlaps the text of record " + std::to_string(text_end_record_) +
               ", which ends at byte " + std::to_string(text_end_ - 1));
  } else if (from > text_end_ && text_end_ < size) {
    report(&r, kTableFile, Code::kStoreGap,
           bytes_range(text_end_, std::min(from, size)) + " of the text store before its text belong to no record");
  }
  if (to > text_end_) {
    text_end_ = to;
    text_end_record_ = r.number;
  }
}

void LibraryChecker::check_record(const HelpRecord& r) {
  check_cells(r);
  check_stretch(r);
  // An empty key comes from a blank line before a key line: the record's
  // other cells are shifted, and saying so cell by cell repeats the cause.
  if (r.text[kViewset].empty()) return;
  const std::string_view text = record_text(r, *lib_.store);
  if (r.value[kLength] && *r.value[kLength] > kTextNearLimit) {
    report(&r, kTableFile, Code::kTextNearLimit,
           "the text has " + r.text[kLength] + " bytes, near the 32767 that stage one takes at the most");
  }
  if (r.value[kLongest]) {
    std::size_t longest = 0;
    for_each_text_line(text, [&](std::string_view line) { longest = std::max(longest, line.size()); });
    if (static_cast<long>(longest) != *r.value[kLongest]) {
      report(&r, kTableFile, Code::kMaxLineLen,
             "MaxLineLen " + r.text[kLongest] + " disagrees with its text, whose longest line has " +
                 std::to_string(longest) + " bytes");
    }
  }
  if (const std::optional<Window> window = record_window(r)) {
    text_check_.begin(*window);
    for_each_text_line(text, [&](std::string_view line) { text_check_.add_line(line); });
    text_check_.finish(
        [&](Code code, std::string_view m, long, long) { report(&r, kTableFile, code, std::string(m)); });
  }
}

void LibraryChecker::finish() {
  const std::uint64_t size = lib_.store->size();
  if (text_end_ < size) {
    report(nullptr, kStoreFile, Code::kStoreGap,
           bytes_range(text_end_, size) + (text_end_ == 0 ? "" : " after the last text") + " belong to no record");
  }
  if (static_cast<std::int64_t>(size) > kStoreNearLimit) {
    report(nullptr, kStoreFile, Code::kStoreNearLimit,
           "the text store has " + std::to_string(size) + " bytes, near the 9999999 that stage one takes at the most");
  }
  if (lib_.paths.application.empty()) return;  // --library DIR alone: no index file to look for
  if (index_file_left(lib_.paths)) {
    report(nullptr, kIndexFile, Code::kIndexFileLeft,
           "an index file lies beside the library: the library is unfinished; " + finishing_command(lib_.paths) +
               " finishes it");
  }
}

bool check_library(OpenLibrary& lib, TextDecoder& decoder, FindingSink& sink) {
  std::string message_text;
  LibraryChecker checker(lib, decoder, [&](const LibraryFinding& f) {
    message_text.clear();
    if (f.record != 0) message_text.append("key ").append(f.key).append(": ");
    message_text.append(f.message);
    sink.finding(FindingView{f.where, static_cast<long>(f.record), 1, f.code, message_text});
  });
  checker.check_table();
  HelpRecord r;
  while (lib.table->next(r)) checker.check_record(r);
  const bool read = !lib.table->read_failed() && !lib.store->read_failed();
  if (read) checker.finish();
  if (!read) message(shown(lib.paths.table) + ": read error");
  return read;
}

bool check_library(OpenLibrary& lib, TextDecoder& decoder, std::vector<Finding>& findings) {
  FindingCollector collect(findings, {shown(lib.paths.table), shown(lib.paths.store), shown(lib.paths.index)});
  const bool read = check_library(lib, decoder, static_cast<FindingSink&>(collect));
  sort_findings(findings);
  fold_repeats(findings);
  return read;
}

}  // namespace tool
