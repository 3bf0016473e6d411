// import.cpp - the index file import: a delimited record reader that reads one
// byte at a time through a block buffer, with one byte of lookahead carried
// from line to line, so that no line is ever held and any length is fine.
#include "stage2/import.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace stage2 {

namespace {

constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kEndOfInput = 26;  // also what the end of the file reads as
constexpr std::uint8_t kBlank = 32;
constexpr std::size_t kReadBufferSize = 64 * 512;

class DelimitedReader {
 public:
  DelimitedReader(platform::File file, const std::vector<Column>& columns, std::size_t record_len,
                  char delimiter)
      : file_(std::move(file)), columns_(columns), image_(record_len),
        delimiter_(static_cast<std::uint8_t>(delimiter)), buffer_(kReadBufferSize) {}

  // Reads one line into the record image; false when the input is exhausted.
  bool read_line();
  const std::vector<std::uint8_t>& image() const { return image_; }

 private:
  // The next byte of the file; past its end, or after a failed read, 26.
  std::uint8_t next() {
    if (pos_ == len_) {
      if (ended_) return kEndOfInput;
      const long n = file_.read(buffer_.data(), buffer_.size());
      if (n <= 0) {
        ended_ = true;
        return kEndOfInput;
      }
      len_ = static_cast<std::size_t>(n);
      pos_ = 0;
    }
    return buffer_[pos_++];
  }
  bool ends_line() const { return c_ == kReturn || c_ == kEndOfInput; }
  void read_value(const Column& column);
  void finish_line();

  platform::File file_;
  const std::vector<Column>& columns_;
  std::vector<std::uint8_t> image_;
  std::uint8_t delimiter_;
  std::uint8_t c_ = kNone;  // the current byte; between lines the lookahead
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
};

bool DelimitedReader::read_line() {
  std::fill(image_.begin(), image_.end(), kBlank);
  if (c_ == kNone || c_ == kLineFeed) c_ = next();
  if (c_ == kEndOfInput) return false;
  for (const Column& column : columns_) {
    while (c_ == kNone || c_ == kBlank || c_ == kLineFeed) c_ = next();
    if (ends_line()) break;  // this column and the later ones stay blank
    read_value(column);
  }
  finish_line();
  return true;
}

// One value from the current byte on, up to and including its separator.
void DelimitedReader::read_value(const Column& column) {
  const bool quoted = c_ == delimiter_;
  const std::uint8_t end = quoted ? delimiter_ : static_cast<std::uint8_t>(kValueSeparator);
  if (quoted) c_ = next();
  std::size_t stored = 0;
  while (stored < column.width && c_ != end && !ends_line()) {
    image_[column.offset + stored++] = c_;
    c_ = next();
  }
  if (column.type == 'C' && quoted) {
    while (c_ != delimiter_ && !ends_line()) c_ = next();
  }
  while (c_ != static_cast<std::uint8_t>(kValueSeparator) && !ends_line()) c_ = next();
  if (c_ == static_cast<std::uint8_t>(kValueSeparator)) c_ = kNone;
}

// Drops the rest of the line and the line feeds after its carriage return;
// the byte after them is the lookahead of the next line.
void DelimitedReader::finish_line() {
  while (!ends_line()) c_ = next();
  if (c_ == kReturn) {
    c_ = next();
    while (c_ == kLineFeed) c_ = next();
  }
}

}  // namespace

void append_from_delimited(Tables& tables, std::string_view source_path, char delimiter) {
  Failures& failures = tables.failures();
  failures.check_keys();
  Table* target = tables.table(Slot::kCurrent);
  if (target == nullptr) {
    FailureReport report;
    report.info = "internal error " + std::to_string(16);
    failures.report(FailureClass::kInternalError, report);
    return;
  }
  // The source takes the place of the second table for the import.
  tables.close(Slot::kSecond);
  failures.dos_error = 0;
  platform::OpenResult opened = platform::open_file(source_path, platform::OpenMode::kRead);
  if (!opened.file.is_open()) {
    failures.dos_error = opened.dos_error;  // DOSERROR() only; nothing is reported
    return;
  }

  // The source record image has the target's layout; the columns are copied
  // because an end of the program inside the loop closes the target.
  const std::vector<Column> columns = target->columns();
  DelimitedReader reader(std::move(opened.file), columns, target->record_len(), delimiter);
  while (reader.read_line()) {
    failures.check_signals();
    tables.append_blank();
    Table* table = tables.table(Slot::kCurrent);
    if (table == nullptr) return;
    table->record() = reader.image();
  }
}

}  // namespace stage2
