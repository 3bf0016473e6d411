// import.cpp - the index file import: a delimited record reader that reads one
// byte at a time through a block buffer, with one byte of lookahead carried
// from line to line, so that no line is ever held and any length is fine.
#include "stage2/import.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "platform/text_stream.h"

namespace stage2 {

namespace {

constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
// Byte 26, which is also what the end of the file reads as.
constexpr auto kEndOfInput = static_cast<std::uint8_t>(platform::kEndOfText);
constexpr std::uint8_t kBlank = 32;
constexpr std::size_t kReadBufferSize = 64 * 512;
constexpr std::size_t kWordLen = 8;
using common::bytes_equal;
constexpr std::uint64_t kOnes = common::kByteOnes;

// A place in the read buffer. read_line keeps it in a local while it reads
// a line, so that the stores into the record image need not reload it.
struct Cursor {
  const std::uint8_t* at;
  const std::uint8_t* end;
};

bool ends_line(std::uint8_t c) { return c == kReturn || c == kEndOfInput; }

class DelimitedReader {
 public:
  DelimitedReader(IndexInput file, const std::vector<dbf::Column>& columns, std::size_t record_len,
                  char delimiter, Failures& failures)
      : file_(std::move(file)), columns_(columns), record_len_(record_len), image_(record_len + kWordLen, kBlank),
        delimiter_(static_cast<std::uint8_t>(delimiter)),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize)), failures_(failures) {}

  // Reads one line into the record image; false when the input is exhausted.
  bool read_line();
  // The record image: record_len() bytes.
  const std::uint8_t* image() const { return image_.data(); }
  std::size_t record_len() const { return record_len_; }
  // A read of the file failed (as opposed to its ending).
  bool failed() const { return failed_; }

 private:
  // The next byte of the file; past its end, or after a failed read, 26.
  std::uint8_t next(Cursor& in) {
    if (in.at == in.end) {
      const std::size_t n = refill();
      if (n == 0) return kEndOfInput;
      in.at = buffer_.get();
      in.end = in.at + n;
    }
    return *in.at++;
  }
  std::size_t refill();
  std::uint8_t read_value(Cursor& in, std::uint8_t c, const dbf::Column& column, std::uint8_t* image);
  bool read_short_value(Cursor& in, std::uint8_t& c, const dbf::Column& column, std::uint8_t* image);
  std::uint8_t finish_line(Cursor& in, std::uint8_t c);

  IndexInput file_;
  const std::vector<dbf::Column>& columns_;
  std::size_t record_len_;
  std::vector<std::uint8_t> image_;  // the record image and kWordLen bytes of room
  bool image_used_ = false;          // a value went into it since it was blanked
  std::uint8_t delimiter_;
  std::uint8_t c_ = kNone;  // between lines: the lookahead byte
  std::unique_ptr<std::uint8_t[]> buffer_;  // kReadBufferSize bytes, not cleared: only what was read is read
  Cursor in_{nullptr, nullptr};  // between lines: the place in buffer_
  bool ended_ = false;
  bool failed_ = false;
  Failures& failures_;
};

// Fills the buffer from the file; 0 once the file has ended or failed.
// SIGTERM and SIGHUP end the program here too, so that an index file that
// never ends (a device, a huge sparse file, blanks or NULs without a line
// end) or a FIFO whose writer stalls does not keep it from its quit step:
// they are looked at before every block, and they cut a wait for one short.
std::size_t DelimitedReader::refill() {
  if (ended_) return 0;
  if (platform::termination_requested()) failures_.check_signals();
  const long n = file_.read(buffer_.get(), kReadBufferSize);
  if (n < 0 && file_.last_error() == EINTR) failures_.check_signals();
  if (n <= 0) {
    ended_ = true;
    failed_ = n < 0;
    return 0;
  }
  return static_cast<std::size_t>(n);
}

bool DelimitedReader::read_line() {
  std::uint8_t* const image = image_.data();
  // Blank again only after a line that stored values (an empty line leaves it blank).
  if (image_used_) std::fill(image_.begin(), image_.end(), kBlank);
  image_used_ = false;
  // Copied field by field, here and back at the end: a whole copy of a
  // local whose address is taken is a memcpy call in sanitized builds.
  Cursor in{in_.at, in_.end};
  std::uint8_t c = c_;
  if (c == kNone) c = next(in);  // no byte yet, or a NUL (the last line's end took its line feeds)
  const bool delivered = c != kEndOfInput;
  if (delivered) {
    for (const dbf::Column& column : columns_) {
      while (c == kNone || c == kBlank || c == kLineFeed) c = next(in);
      if (ends_line(c)) break;  // this column and the later ones stay blank
      image_used_ = true;
      c = read_value(in, c, column, image);
    }
    c = finish_line(in, c);
  }
  in_ = {in.at, in.end};
  c_ = c;
  return delivered;
}

// One value from the current byte c on, up to and including its separator;
// the byte after it.
std::uint8_t DelimitedReader::read_value(Cursor& in, std::uint8_t c, const dbf::Column& column, std::uint8_t* image) {
  if (read_short_value(in, c, column, image)) return c;
  const std::uint8_t delimiter = delimiter_;
  const bool quoted = c == delimiter;
  const std::uint8_t end = quoted ? delimiter : static_cast<std::uint8_t>(kValueSeparator);
  std::uint8_t* const out = image + column.offset;
  const std::size_t width = column.width;
  if (quoted) c = next(in);
  std::size_t stored = 0;
  while (stored < width && c != end && !ends_line(c)) {
    out[stored++] = c;
    c = next(in);
  }
  if (column.type == 'C' && quoted) {
    while (c != delimiter && !ends_line(c)) c = next(in);
  }
  while (c != static_cast<std::uint8_t>(kValueSeparator) && !ends_line(c)) c = next(in);
  return c == static_cast<std::uint8_t>(kValueSeparator) ? kNone : c;
}

// The same as read_value for an unquoted value whose end (a comma, 13 or
// 26) lies within the eight bytes from c on, all in the buffer: found in one
// step instead of byte by byte. False, with nothing done, for any other
// value. The value goes into the image as eight bytes, those after it
// blank: they fall on later columns of the line, which are still blank.
bool DelimitedReader::read_short_value(Cursor& in, std::uint8_t& c, const dbf::Column& column, std::uint8_t* image) {
  if constexpr (std::endian::native != std::endian::little) return false;
  const std::uint8_t* const value = in.at - 1;  // where c came from
  if (c == delimiter_ || in.end - value < static_cast<std::ptrdiff_t>(kWordLen)) return false;
  std::uint64_t word;
  std::memcpy(&word, value, kWordLen);
  const std::uint64_t ends = bytes_equal(word, static_cast<std::uint8_t>(kValueSeparator)) |
                             bytes_equal(word, kReturn) | bytes_equal(word, kEndOfInput);
  if (ends == 0) return false;
  const auto len = static_cast<std::size_t>(std::countr_zero(ends)) / 8;  // the first of them
  const std::size_t stored = std::min<std::size_t>(len, column.width);
  // Keep the stored bytes, blanks for the others.
  const std::uint64_t keep = stored == 0 ? 0 : ~0ULL >> (64 - 8 * stored);
  const std::uint64_t out = (word & keep) | (kOnes * kBlank & ~keep);
  std::memcpy(image + column.offset, &out, kWordLen);
  c = value[len];
  in.at = value + len + 1;
  if (c == static_cast<std::uint8_t>(kValueSeparator)) c = kNone;
  return true;
}

// Drops the rest of the line and the line feeds after its carriage return;
// the byte after them is the lookahead of the next line.
std::uint8_t DelimitedReader::finish_line(Cursor& in, std::uint8_t c) {
  while (!ends_line(c)) c = next(in);
  if (c == kReturn) {
    c = next(in);
    while (c == kLineFeed) c = next(in);
  }
  return c;
}

// The current table, or nullptr after the fatal stop for its absence (which
// only a test's failure handling returns from).
Table* import_target(Tables& tables) {
  Failures& failures = tables.failures();
  failures.check_keys();
  Table* target = tables.table(Slot::kCurrent);
  if (target == nullptr) {
    failures.report(FailureClass::kInternalError, failure_report(FailureClass::kInternalError));
  }
  return target;
}

void import_lines(Tables& tables, Table& target, std::string_view source_path, IndexInput source,
                  char delimiter) {
  Failures& failures = tables.failures();
  // The source record image has the target's layout; the columns are copied
  // because an end of the program inside the loop closes the target.
  const std::vector<dbf::Column> columns = target.columns();
  DelimitedReader reader(std::move(source), columns, target.record_len(), delimiter, failures);
  while (reader.read_line()) {
    // SIGTERM and SIGHUP end the program between records; the flag is
    // looked at first, so that a record costs no call when none came.
    if (platform::termination_requested()) failures.check_signals();
    if (!tables.append_record({reader.image(), reader.record_len()})) return;
  }
  if (reader.failed()) {
    // A failed read is not the end of the index file: the records so far
    // stay, and the run stops before the index file is erased.
    failures.report(FailureClass::kReadError, read_error_report(source_path));
  }
}

}  // namespace

platform::File open_index_file(Failures& failures, const std::string& path) {
  return open_with_retry(failures, path, platform::OpenMode::kRead, DeniedOpen::kShown);
}

bool append_from_delimited(Tables& tables, std::string_view source_path, IndexInput source, char delimiter) {
  Table* target = import_target(tables);
  if (target == nullptr) return false;
  // The source takes the place of the second table for the import.
  tables.close(Slot::kSecond);
  if (source.is_open()) import_lines(tables, *target, source_path, std::move(source), delimiter);
  // Every record, and a header that counts them, on disk before the index
  // file may go.
  return tables.write_out();
}

}  // namespace stage2
