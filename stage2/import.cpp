// import.cpp - the index file import: a delimited record reader that reads one
// byte at a time through a block buffer, with one byte of lookahead carried
// from line to line, so that no line is ever held and any length is fine.
// Each line is split by the index line's rule (common/index_line.h).
#include "stage2/import.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/index_line.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "platform/text_stream.h"

namespace stage2 {

namespace {

constexpr std::uint8_t kBlank = 32;
constexpr std::size_t kReadBufferSize = std::size_t{64} * 512;
static_assert(common::kEndOfFile == static_cast<std::uint8_t>(platform::kEndOfText));

class DelimitedReader {
 public:
  DelimitedReader(IndexInput file, const std::vector<dbf::Column>& columns, std::size_t record_len, char delimiter,
                  Failures& failures)
      : file_(std::move(file)),
        record_len_(record_len),
        image_(record_len + sizeof(std::uint64_t), kBlank),
        delimiter_(static_cast<std::uint8_t>(delimiter)),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize)),
        failures_(failures) {
    for (const dbf::Column& column : columns) columns_.push_back({column.offset, column.width, column.type == 'C'});
  }

  // Reads one line into the record image; false when the input is exhausted.
  bool read_line();
  // The record image: record_len() bytes.
  const std::uint8_t* image() const { return image_.data(); }
  std::size_t record_len() const { return record_len_; }
  // A read of the file failed (as opposed to its ending).
  bool failed() const { return failed_; }

 private:
  // The bytes of the file for the line's split. A local of read_line with
  // its own place in the buffer, so that the stores into the record image
  // need not reload the place.
  struct Bytes {
    DelimitedReader& reader;
    const std::uint8_t* at;
    const std::uint8_t* end;
    // The next byte of the file; past its end, or after a failed read, 26.
    std::uint8_t next() {
      if (at == end) {
        const std::size_t n = reader.refill();
        if (n == 0) return common::kEndOfFile;
        at = reader.buffer_.get();
        end = at + n;
      }
      return *at++;
    }
    // The eight bytes from the byte read last on, when the buffer holds them.
    bool word(std::uint64_t& word) const {
      if (end - (at - 1) < static_cast<std::ptrdiff_t>(sizeof word)) return false;
      std::memcpy(&word, at - 1, sizeof word);
      return true;
    }
    // The byte n bytes after the byte read last, read; word() showed it is there.
    std::uint8_t skip(std::size_t n) {
      at += n;
      return at[-1];  // NOLINT(clang-analyzer-core.NullDereference): within the buffer, as word() showed
    }
    void value_begins(std::size_t) {}
    void value_stored(std::size_t, std::size_t) {}
  };

  std::size_t refill();

  IndexInput file_;
  std::vector<common::SplitColumn> columns_;
  std::size_t record_len_;
  std::vector<std::uint8_t> image_;  // the record image, and eight bytes of room for a value's word
  bool image_used_ = false;          // a value went into it since it was blanked
  std::uint8_t delimiter_;
  std::uint8_t c_ = common::kNoByte;        // between lines: the lookahead byte
  std::unique_ptr<std::uint8_t[]> buffer_;  // kReadBufferSize bytes, not cleared: only what was read is read
  const std::uint8_t* at_ = nullptr;        // between lines: the place in buffer_
  const std::uint8_t* end_ = nullptr;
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
  // Blank again only after a line that stored values (an empty line leaves it blank).
  if (image_used_) std::fill(image_.begin(), image_.end(), kBlank);
  image_used_ = false;
  Bytes in{*this, at_, end_};
  std::uint8_t c = c_;
  if (c == common::kNoByte) c = in.next();  // no byte yet, or a NUL (the last line's end took its line feeds)
  const bool delivered = c != common::kEndOfFile;
  if (delivered) c = common::split_index_line(in, c, columns_, delimiter_, image_.data(), image_used_);
  at_ = in.at;
  end_ = in.end;
  c_ = c;
  return delivered;
}

// The current table. Without one, the fatal stop for its absence ends the
// run: a fatal failure's report answers neither Repeat nor Skip, so the run
// ends through quit() should it come back.
Table& import_target(Tables& tables) {
  Failures& failures = tables.failures();
  failures.check_keys();
  Table* target = tables.table(Slot::kCurrent);
  if (target == nullptr) {
    FailureReport report = failure_report(FailureClass::kInternalError);
    report.cause = tables.no_table_cause();
    failures.report(FailureClass::kInternalError, report);
    failures.quit();
  }
  return *target;
}

void import_lines(Tables& tables, Table& target, std::string_view source_path, IndexInput source, char delimiter) {
  Failures& failures = tables.failures();
  // The source record image has the target's layout; the columns are copied
  // because an end of the program inside the loop closes the target.
  const std::vector<dbf::Column> columns = target.columns();  // NOLINT(performance-unnecessary-copy-initialization)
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
  return open_with_retry(failures, path, platform::OpenMode::kRead, DeniedOpen::kShown).file;
}

bool append_from_delimited(Tables& tables, std::string_view source_path, IndexInput source, char delimiter) {
  Table& target = import_target(tables);
  // The source takes the place of the second table for the import.
  tables.close(Slot::kSecond);
  if (source.is_open()) import_lines(tables, target, source_path, std::move(source), delimiter);
  // Every record, and a header that counts them, on disk before the index
  // file may go.
  return tables.write_out();
}

}  // namespace stage2
