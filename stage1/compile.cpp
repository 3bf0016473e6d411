// compile.cpp - help source compilation, record by record.
#include "stage1/compile.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/help_key.h"
#include "stage1/line_reader.h"
#include "stage1/numbers.h"

namespace stage1 {

namespace {

using platform::LineStatus;

static_assert(platform::TextReader::kReadAhead >= common::kCopyBlock);
static_assert(platform::TextReader::kReadAhead >= sizeof(std::uint64_t));  // the key's search

bool begins_with(std::string_view line, char c) { return !line.empty() && line.front() == c; }

Corners corners_of(const WindowNumbers& window) {
  const auto [top, left, rows, cols] = window;
  return {top, left, static_cast<std::int16_t>(top + rows - 1), static_cast<std::int16_t>(left + cols - 1)};
}

// The help source's lines in order. Each line is a view that the next read
// ends, so what a record needs beyond its line is copied: the key into the
// record, which is kept from record to record so that its key's room is
// reused, and the window numbers, which are kept from record to record
// anyway.
class Compiler {
 public:
  Compiler(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index, RecordHook* hook,
           const CompileCarry& from)
      : lines_(source, from.line),
        store_(store),
        index_(index),
        hook_(hook),
        window_(from.window),
        offset_(from.offset),
        in_records_(from.in_records) {
    result_.records = from.records;
  }

  CompileResult run();

 private:
  [[nodiscard]] bool ok() const { return store_.ok() && index_.ok(); }
  LineStatus next();
  LineStatus compile_record();
  LineStatus copy_text(CompiledRecord& record);
  void write_index_line(const CompiledRecord& record);
  LineStatus refuse(Refusal refusal);
  // Tells the hook, if any, what the current line is.
  void heard(LineRole role) {
    if (hook_ != nullptr) hook_->line(role, lines_.number(), lines_.line());
  }

  LineReader lines_;
  platform::TextWriter& store_;
  platform::TextWriter& index_;
  RecordHook* hook_;
  CompiledRecord record_;  // the current record
  WindowNumbers window_;   // kept from record to record
  std::int32_t offset_;
  bool in_records_;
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
  heard(LineRole::kRefused);
  return LineStatus::kTooLong;
}

// Copies text lines to the store until the terminator line, the end of the
// input or a refusal; the status of the line that stopped it.
LineStatus Compiler::copy_text(CompiledRecord& record) {
  LineStatus status = next();
  while (status == LineStatus::kLine && !begins_with(lines_.line(), kTerminatorByte)) {
    const std::string_view line = lines_.line();
    const bool first = record.text_lines == 0;
    if (line.size() > kMaxTextLineLen) return refuse(Refusal::kTextLineTooLong);
    const std::int32_t grown = record.len + static_cast<std::int32_t>(line.size()) + (first ? 0 : 2);
    if (grown > kMaxTextLen) return refuse(Refusal::kTextTooLong);
    if (offset_ + grown > kMaxStoreLen) return refuse(Refusal::kStoreTooLarge);
    heard(LineRole::kText);
    // The line end before the line and the line in one piece.
    char* const to = store_.room(line.size() + 2 + common::kCopyBlock);
    const std::size_t at = first ? 0 : 2;
    to[0] = '\r';
    to[1] = '\n';
    common::copy_short(to + at, line.data(), line.size());
    store_.commit(at + line.size());
    record.len = grown;
    record.longest = std::max(record.longest, static_cast<std::int32_t>(line.size()));
    ++record.text_lines;
    status = next();
  }
  if (status == LineStatus::kLine) heard(LineRole::kTerminator);
  return status;
}

// The record's index line, out whole.
void Compiler::write_index_line(const CompiledRecord& record) {
  const common::IndexEntry entry = record.entry();
  char* const line = index_.room(common::index_line_room(entry.key.size()));
  index_.commit(common::format_index_line(entry, line));
}

// The record whose key line was read last; the status of the line after its
// terminator line (the next key line), kEnd when the input ended, or kTooLong
// after a refusal.
LineStatus Compiler::compile_record() {
  CompiledRecord& record = record_;
  record.number = result_.records + 1;
  record.key_line = lines_.number();
  // The reader's line may be read on past its end.
  record.key.assign(common::key_of_line(lines_.line(), true));
  if (hook_ != nullptr) hook_->key_line(record.key_line, lines_.line(), record.key);
  record.len = 0;
  record.longest = 0;
  record.text_lines = 0;
  record.offset = offset_;
  LineStatus status = next();
  record.window_line = record.key_line;
  if (status == LineStatus::kLine) {
    const WindowNumbers before = window_;
    const int read = read_window_numbers(lines_.line(), window_);
    if (hook_ != nullptr) hook_->window_line(lines_.number(), lines_.line(), read, before, window_);
    record.window_line = lines_.number();
    status = copy_text(record);
  }
  record.window = window_;
  record.corners = corners_of(window_);
  record.unfinished = status != LineStatus::kLine;
  record.last_line = record.window_line + record.text_lines + (record.unfinished ? 0 : 1);
  if (status == LineStatus::kTooLong) {
    // A refusal after the key line: the record as far as it had come.
    if (hook_ != nullptr) hook_->cut_short(record);
    return status;
  }
  if (hook_ != nullptr) hook_->record(record);
  write_index_line(record);
  offset_ += record.len;
  ++result_.records;
  if (record.unfinished) {
    result_.unfinished = true;
    result_.unfinished_key_line = record.key_line;
    return LineStatus::kEnd;
  }
  if (hook_ != nullptr && hook_->stop()) {
    result_.stopped = true;
    return LineStatus::kEnd;
  }
  return next();
}

CompileResult Compiler::run() {
  LineStatus status = next();
  if (!in_records_) {
    while (status == LineStatus::kLine && begins_with(lines_.line(), kCommentByte)) {
      heard(LineRole::kComment);
      status = next();
    }
  }
  while (status == LineStatus::kLine && ok()) status = compile_record();
  return result_;
}

}  // namespace

CompileCarry carry_after(const CompiledRecord& record) {
  return CompileCarry{record.last_line, record.number, record.window, record.offset + record.len, true};
}

CompileResult compile(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index,
                      RecordHook* hook, const CompileCarry& from) {
  return Compiler(source, store, index, hook, from).run();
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
