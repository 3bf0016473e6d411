// compile.cpp - help source compilation, record by record.
#include "stage1/compile.h"

#include <cstring>
#include <initializer_list>

#include "stage1/line_reader.h"
#include "stage1/numbers.h"
#include "stage1/record_scan.h"

namespace stage1 {

namespace {

using platform::LineStatus;

constexpr char kComment = '*';
constexpr char kTerminator = 1;

bool begins_with(std::string_view line, char c) { return !line.empty() && line.front() == c; }

// Writes each value after a comma at `at`; returns the end. A template, so
// that the steps are laid out one after the other.
template <typename... Values>
char* put_fields(char* at, Values... values) {
  ((*at++ = ',', at += format_decimal(values, at)), ...);
  return at;
}

// Writes each value after a comma, and a line end after them when asked,
// straight into the writer's buffer.
void write_fields(platform::TextWriter& out, std::initializer_list<std::int32_t> values, bool end_line) {
  char* const start = out.room(values.size() * (1 + kDecimalLen) + 2);
  char* at = start;
  for (const std::int32_t value : values) at = put_fields(at, value);
  if (end_line) {
    *at++ = '\r';
    *at++ = '\n';
  }
  out.commit(static_cast<std::size_t>(at - start));
}

// Writes text lines as the source holds them to the store: a line end that
// is an LF alone becomes CR LF, one that is CR LF already stays.
void write_text_lines(platform::TextWriter& store, std::string_view text) {
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf == nullptr) {
      store.write_line_text(text);
      return;
    }
    const auto n = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    store.write_line_text(text.substr(0, n));
    if (n == 0 || text[n - 1] != '\r') store.write_line_text("\r");
    store.write_line_text("\n");
    text.remove_prefix(n + 1);
  }
}

class Compiler {
 public:
  Compiler(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index, RecordHook* hook)
      : lines_(source), store_(store), index_(index), hook_(hook) {}

  CompileResult run();

 private:
  bool ok() const { return store_.ok() && index_.ok(); }
  LineStatus next();
  LineStatus careful_record();
  void quick_records();
  void write_scanned(const ScannedRecord& record);
  void write_key();
  Corners write_window();
  LineStatus copy_text(std::int32_t& len, std::int32_t& longest, long& text_lines);
  LineStatus refuse(Refusal refusal);

  LineReader lines_;
  platform::TextWriter& store_;
  platform::TextWriter& index_;
  RecordHook* hook_;
  std::string key_;  // the current record's key, kept for the hook
  WindowNumbers window_{0, 0, 0, 0};  // kept from record to record
  std::int32_t offset_ = 0;
  CompileResult result_;
};

LineStatus Compiler::next() {
  const LineStatus status = lines_.next();
  if (status == LineStatus::kTooLong) return refuse(Refusal::kLineTooLong);
  return status;
}

// Records the refusal at the current line; the status that stops reading.
LineStatus Compiler::refuse(Refusal refusal) {
  result_.refusal = refusal;
  result_.refusal_line = lines_.number();
  return LineStatus::kTooLong;
}

void Compiler::write_key() {
  const std::string_view key = key_of(lines_.line());
  index_.write_line_text(key);
  if (hook_ != nullptr) key_.assign(key);
}

Corners corners_of(const WindowNumbers& window) {
  const auto [top, left, rows, cols] = window;
  return {top, left, static_cast<std::int16_t>(top + rows - 1), static_cast<std::int16_t>(left + cols - 1)};
}

// The comma after the key and the four window fields.
Corners Compiler::write_window() {
  const Corners c = corners_of(window_);
  write_fields(index_, {c[0], c[1], c[2], c[3]}, false);
  return c;
}

// Copies text lines to the store until the terminator line, the end of the
// input or a refusal; the status of the line that stopped it.
LineStatus Compiler::copy_text(std::int32_t& len, std::int32_t& longest, long& text_lines) {
  bool first = true;
  LineStatus status = next();
  while (status == LineStatus::kLine && !begins_with(lines_.line(), kTerminator)) {
    const std::string_view line = lines_.line();
    if (line.size() > kMaxTextLineLen) return refuse(Refusal::kTextLineTooLong);
    const std::int32_t grown = len + static_cast<std::int32_t>(line.size()) + (first ? 0 : 2);
    if (grown > kMaxTextLen) return refuse(Refusal::kTextTooLong);
    if (offset_ + grown > kMaxStoreLen) return refuse(Refusal::kStoreTooLarge);
    // The line end before the line and the line in one piece.
    char* const to = store_.room(line.size() + 2);
    const std::size_t at = first ? 0 : 2;
    to[0] = '\r';
    to[1] = '\n';
    std::memcpy(to + at, line.data(), line.size());
    store_.commit(at + line.size());
    len = grown;
    if (static_cast<std::int32_t>(line.size()) > longest) longest = static_cast<std::int32_t>(line.size());
    first = false;
    ++text_lines;
    status = next();
  }
  return status;
}

// The record whose key line was read last, line by line; the status of its
// terminator line, or kEnd when the input ended inside it, or kTooLong after
// a refusal.
LineStatus Compiler::careful_record() {
  CompiledRecord record;
  record.key_line = lines_.number();
  write_key();
  LineStatus status = next();
  if (status == LineStatus::kLine) read_window_numbers(lines_.line(), window_);
  record.window_line = status == LineStatus::kLine ? lines_.number() : record.key_line;
  record.corners = write_window();
  if (status == LineStatus::kLine) status = copy_text(record.len, record.longest, record.text_lines);
  if (status == LineStatus::kTooLong) return status;
  if (status == LineStatus::kEnd) {
    result_.unfinished = true;
    result_.unfinished_key_line = record.key_line;
  }
  record.offset = offset_;
  record.unfinished = status == LineStatus::kEnd;
  write_fields(index_, {offset_, record.len, record.longest}, true);
  offset_ += record.len;
  ++result_.records;
  if (hook_ != nullptr) {
    record.key = key_;
    hook_->record(record);
  }
  return status;
}

// The records that lie whole in the read buffer, up to the first that does
// not or that needs the care of the line-by-line path; that one is left
// unread.
void Compiler::quick_records() {
  const std::string_view bytes = lines_.buffered();
  if (bytes.empty()) return;  // nothing buffered: there may be no buffer at all
  RecordScanner scanner(bytes);
  ScannedRecord record;
  std::size_t taken = 0;
  long lines = 0;
  while (ok() && scanner.next(record) && offset_ + record.len <= kMaxStoreLen) {
    write_scanned(record);
    if (hook_ != nullptr) {
      CompiledRecord told;
      told.key_line = lines_.number() + lines + 1;
      told.window_line = told.key_line + 1;
      told.key = record.key;
      told.corners = corners_of(window_);
      told.offset = offset_;
      told.len = record.len;
      told.longest = record.longest;
      told.text_lines = record.lines - 3;
      hook_->record(told);
    }
    offset_ += record.len;
    ++result_.records;
    taken += record.size;
    lines += record.lines;
  }
  lines_.skip(taken, lines);
}

// The scanned record's index line in one piece, and its text: when its line
// ends are all CR LF already, the text as the source holds it is the text
// as the store holds it, and goes in one copy.
void Compiler::write_scanned(const ScannedRecord& record) {
  if (!read_plain_window(record.window.data(), window_)) read_window_numbers(record.window, window_);
  const auto [top, left, rows, cols] = window_;
  char* const start = index_.room(record.key.size() + 7 * (1 + kDecimalLen) + 2);
  std::memcpy(start, record.key.data(), record.key.size());
  char* at = put_fields(start + record.key.size(), top, left, static_cast<std::int16_t>(top + rows - 1),
                        static_cast<std::int16_t>(left + cols - 1), offset_, record.len, record.longest);
  *at++ = '\r';
  *at++ = '\n';
  index_.commit(static_cast<std::size_t>(at - start));
  if (record.lone_lf) {
    write_text_lines(store_, record.text);
  } else {
    store_.write_line_text(record.text);
  }
}

CompileResult Compiler::run() {
  while (lines_.peek() == kComment) {
    if (next() == LineStatus::kTooLong) return result_;
  }
  // Records are taken whole from the buffer while they lie in it; the one
  // that does not is read line by line.
  LineStatus status = LineStatus::kLine;
  while (status == LineStatus::kLine && ok()) {
    quick_records();
    if (ok()) status = next();
    if (status == LineStatus::kLine && ok()) status = careful_record();
  }
  return result_;
}

}  // namespace

CompileResult compile(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index,
                      RecordHook* hook) {
  return Compiler(source, store, index, hook).run();
}

std::string_view refusal_reason(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "";
    case Refusal::kLineTooLong:
      return "line longer than 1999 characters";
    case Refusal::kTextTooLong:
      return "help text longer than 32767 bytes";
    case Refusal::kStoreTooLarge:
      return "text store larger than 9999999 bytes";
    case Refusal::kTextLineTooLong:
      return "text line longer than 999 characters";
  }
  return "";
}

}  // namespace stage1
