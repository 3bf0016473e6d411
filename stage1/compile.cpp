// compile.cpp - help source compilation, record by record.
#include "stage1/compile.h"

#include <cstring>
#include <initializer_list>

#include "stage1/line_reader.h"
#include "stage1/numbers.h"

namespace stage1 {

namespace {

using platform::LineStatus;

constexpr char kComment = '*';
constexpr char kTerminator = 1;

bool begins_with(std::string_view line, char c) { return !line.empty() && line.front() == c; }

// Writes each value after a comma, and a line end after them when asked,
// straight into the writer's buffer.
void write_fields(platform::TextWriter& out, std::initializer_list<std::int32_t> values, bool end_line) {
  char* const start = out.room(values.size() * (1 + kDecimalLen) + 2);
  char* at = start;
  for (const std::int32_t value : values) {
    *at++ = ',';
    at += format_decimal(value, at);
  }
  if (end_line) {
    *at++ = '\r';
    *at++ = '\n';
  }
  out.commit(static_cast<std::size_t>(at - start));
}

// Whether any byte of the word equals c: XOR leaves a zero byte there.
bool has_byte(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & kHighBits) != 0;
}

// The key: the line up to its first blank or TAB. Eight bytes a step up to
// the word that holds one, then byte by byte.
std::string_view key_of(std::string_view line) {
  std::size_t n = 0;
  for (; n + sizeof(std::uint64_t) <= line.size(); n += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + n, sizeof word);
    if (has_byte(word, ' ') || has_byte(word, '\t')) break;
  }
  while (n < line.size() && line[n] != ' ' && line[n] != '\t') ++n;
  return {line.data(), n};
}

class Compiler {
 public:
  Compiler(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index)
      : lines_(source), store_(store), index_(index) {}

  CompileResult run();

 private:
  LineStatus next();
  void write_key();
  void write_window();
  LineStatus copy_text(std::int32_t& len, std::int32_t& longest);
  LineStatus refuse(Refusal refusal);

  LineReader lines_;
  platform::TextWriter& store_;
  platform::TextWriter& index_;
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

void Compiler::write_key() { index_.write_line_text(key_of(lines_.line())); }

// The comma after the key and the four window fields.
void Compiler::write_window() {
  const auto [top, left, rows, cols] = window_;
  write_fields(index_, {top, left, static_cast<std::int16_t>(top + rows - 1), static_cast<std::int16_t>(left + cols - 1)},
               false);
}

// Copies text lines to the store until the terminator line, the end of the
// input or a refusal; the status of the line that stopped it.
LineStatus Compiler::copy_text(std::int32_t& len, std::int32_t& longest) {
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
    status = next();
  }
  return status;
}

CompileResult Compiler::run() {
  LineStatus status = next();
  while (status == LineStatus::kLine && begins_with(lines_.line(), kComment)) status = next();
  while (status == LineStatus::kLine && store_.ok() && index_.ok()) {
    const long key_line = lines_.number();
    write_key();
    status = next();
    if (status == LineStatus::kLine) read_window_numbers(lines_.line(), window_);
    write_window();
    std::int32_t len = 0;
    std::int32_t longest = 0;
    if (status == LineStatus::kLine) status = copy_text(len, longest);
    if (status == LineStatus::kTooLong) break;
    if (status == LineStatus::kEnd) {
      result_.unfinished = true;
      result_.unfinished_key_line = key_line;
    }
    write_fields(index_, {offset_, len, longest}, true);
    offset_ += len;
    ++result_.records;
    if (status == LineStatus::kLine) status = next();
  }
  return result_;
}

}  // namespace

CompileResult compile(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index) {
  return Compiler(source, store, index).run();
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
