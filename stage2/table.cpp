// table.cpp - the I/O of one open dBASE III table. Layout and encodings:
// dbf/format.h; the header is read by dbf/layout.h. Bytes go via platform::File only; the header reaches the
// disk at creation and at a close after a change.
#include "stage2/table.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "dbf/layout.h"
#include "platform/clock.h"
#include "platform/path.h"

namespace stage2 {

namespace {

// Record writes collect here and go out in whole 512-byte blocks of the file.
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kFlushAt = 64 * kBlockSize;

// A header dated today.
dbf::Header header_now(std::uint32_t n_records, std::uint32_t header_len, std::uint32_t record_len) {
  const platform::Date date = platform::today();
  dbf::Header h;
  h.year = dbf::year_byte(date.year);
  h.month = static_cast<std::uint8_t>(date.month);
  h.day = static_cast<std::uint8_t>(date.day);
  h.n_records = n_records;
  // Both lengths are 16-bit on disk.
  h.header_len = static_cast<std::uint16_t>(header_len);
  h.record_len = static_cast<std::uint16_t>(record_len);
  return h;
}

}  // namespace

std::string table_file_name(std::string_view path) {
  std::string name(path);
  const std::size_t last = name.find_last_of("\\/:");
  const std::size_t base = last == std::string::npos ? 0 : last + 1;
  if (name.find('.', base) == std::string::npos) name += ".DBF";
  // No cut to 63 characters as on the old system: a help library path of
  // today's length would then name other files than the ones it names.
  return name;
}

Table::Table(platform::File file, std::vector<dbf::Column> columns, std::uint32_t n_records, std::uint32_t header_len)
    : file_(std::move(file)), columns_(std::move(columns)), n_records_(n_records) {
  record_len_ = static_cast<std::uint32_t>(dbf::lay_out(columns_));
  header_len_ = header_len != 0 ? header_len : dbf::header_len_for(columns_.size());
  record_.assign(record_len_, ' ');
}

std::unique_ptr<Table> Table::read_from(platform::File file) {
  std::variant<dbf::Layout, dbf::Defect> read = dbf::read_layout(file);
  dbf::Layout* layout = std::get_if<dbf::Layout>(&read);
  if (layout == nullptr) return nullptr;
  auto table = std::make_unique<Table>(std::move(file), std::move(layout->columns), layout->header.n_records,
                                       layout->header.header_len);
  table->go_top();
  return table;
}

bool Table::write_new_header() {
  const std::vector<std::uint8_t> bytes = dbf::encode_table_header(header_now(0, header_len_, record_len_), columns_);
  return file_.write_all(bytes.data(), bytes.size()) == bytes.size();
}

const dbf::Column* Table::column(std::string_view name) const {
  for (const dbf::Column& c : columns_) {
    if (platform::equal_ignoring_case(c.name, name)) return &c;
  }
  return nullptr;
}

void Table::set_record_changed() {
  if (has_record_) record_changed_ = true;
}

void Table::go_top() {
  record_.assign(record_len_, ' ');
  has_record_ = n_records_ >= 1;
  record_number_ = has_record_ ? 1 : 0;
  if (has_record_) read_from_file(1, record_);
}

bool Table::append_record(std::span<const std::uint8_t> bytes) {
  const bool ok = !record_changed_ || write_record();
  ++n_records_;
  record_number_ = n_records_;
  if (bytes.size() >= record_.size()) {
    std::memcpy(record_.data(), bytes.data(), record_.size());
  } else {
    // Fewer bytes (none for a blank record): blanks after them.
    std::copy(bytes.begin(), bytes.end(), record_.begin());
    std::fill(record_.begin() + static_cast<std::ptrdiff_t>(bytes.size()), record_.end(), ' ');
  }
  has_record_ = true;
  header_changed_ = true;
  record_changed_ = true;
  return ok;
}

const std::vector<std::uint8_t>& Table::read_record(std::uint32_t n) {
  if (has_record_ && n == record_number_) return record_;
  read_from_file(n, read_);
  return read_;
}

void Table::read_from_file(std::uint32_t n, std::vector<std::uint8_t>& out) {
  out.assign(record_len_, ' ');
  // The record may still sit in the write buffer. When it cannot go out,
  // the file does not hold it: a failed read. The bytes stay buffered.
  if (!flush(false)) {
    read_failed_ = true;
    return;
  }
  if (n == 0) return;
  const std::uint64_t offset = header_len_ + static_cast<std::uint64_t>(n - 1) * record_len_;
  if (!file_.seek(offset)) {
    read_failed_ = true;
    return;
  }
  // A file that ends early leaves the rest blank.
  static_cast<void>(file_.read_full(out.data(), out.size(), read_failed_));
}

void Table::discard_records() {
  pending_len_ = 0;
  unwritten_ = 0;
  n_records_ = 0;
  record_number_ = 0;
  has_record_ = false;
  record_changed_ = false;
  record_.assign(record_len_, ' ');
  header_changed_ = true;
}

bool Table::write_record() {
  record_changed_ = false;
  header_changed_ = true;
  const std::uint64_t offset = header_len_ + static_cast<std::uint64_t>(record_number_ - 1) * record_len_;
  bool ok = true;
  if (offset != pending_offset_ + pending_len_) {
    // Not right after the buffered records: they go out first.
    if (!flush(false)) {
      drop_unwritten();
      ok = false;
    }
    pending_offset_ = offset;  // the buffer is empty now
  }
  // The buffer is made once, with room for the records up to the flush and
  // one more; records are copied in, never moved.
  if (!pending_) pending_ = std::make_unique_for_overwrite<std::uint8_t[]>(kFlushAt + record_len_);
  std::memcpy(pending_.get() + pending_len_, record_.data(), record_len_);
  pending_len_ += record_len_;
  if (pending_len_ >= kFlushAt && !flush(true)) {
    drop_unwritten();
    ok = false;
  }
  return ok;
}

bool Table::write_pending() {
  bool ok = !record_changed_ || write_record();
  if (!flush(false)) {
    drop_unwritten();
    ok = false;
  }
  return ok;
}

// Writes the buffered records; with whole_blocks_only, only up to the last
// 512-byte boundary of the file, keeping the rest for the next write. On a
// failure the bytes that did not go out stay at the front of the buffer
// (unwritten_ of them from this flush).
bool Table::flush(bool whole_blocks_only) {
  unwritten_ = 0;
  if (pending_len_ == 0) return true;
  std::size_t len = pending_len_;
  if (whole_blocks_only) {
    const std::uint64_t end = (pending_offset_ + len) / kBlockSize * kBlockSize;
    if (end <= pending_offset_) return true;
    len = static_cast<std::size_t>(end - pending_offset_);
  }
  const std::size_t written = file_.seek(pending_offset_) ? file_.write_all(pending_.get(), len) : 0;
  drop_pending(written);
  unwritten_ = len - written;
  return unwritten_ == 0;
}

// A short record write is not repeated: the bytes that the last flush left
// are dropped, and the records after them go to their own places.
void Table::drop_unwritten() {
  drop_pending(unwritten_);
  unwritten_ = 0;
}

// Takes the first n buffered bytes out of the buffer; those after them move
// to its front.
void Table::drop_pending(std::size_t n) {
  std::memmove(pending_.get(), pending_.get() + n, pending_len_ - n);
  pending_len_ -= n;
  pending_offset_ += n;
}

bool Table::write_header() {
  const dbf::HeaderBytes h = dbf::encode_header(header_now(n_records_, header_len_, record_len_));
  return file_.seek(0) && file_.write_all(h.data(), h.size()) == h.size();
}

bool Table::write_marker_at(std::uint64_t eof_at) {
  return file_.seek(eof_at) && file_.write_all(&dbf::kEndOfFile, 1) == 1 && file_.truncate(eof_at + 1);
}

// Puts the end-of-file marker after the records and cuts the file there.
// When that fails because the file is shorter than those records (the disk
// filled up, so the marker found no room past its end), the header counts
// only the records that lie whole on disk, and the marker goes inside the
// bytes that the file already holds: a table that is whole, with the lost
// records gone. Still a failure for the caller.
bool Table::end_after_records() {
  const std::uint64_t eof_at = header_len_ + static_cast<std::uint64_t>(n_records_) * record_len_;
  if (write_marker_at(eof_at)) return true;
  const std::optional<std::uint64_t> size = file_.size();
  if (!size || *size >= eof_at || record_len_ == 0) return false;
  n_records_ = *size > header_len_ ? static_cast<std::uint32_t>((*size - header_len_ - 1) / record_len_) : 0;
  // Best effort: the caller reports the failure either way.
  (void)write_marker_at(header_len_ + static_cast<std::uint64_t>(n_records_) * record_len_);
  return false;
}

Table::CloseResult Table::write_out() {
  CloseResult result;
  result.records_ok = write_pending();
  if (header_changed_) {
    const std::uint32_t counted = n_records_;
    bool header_ok = write_header();
    const bool marker_ok = end_after_records();
    // On a full disk the header counted records that never reached it.
    if (n_records_ != counted) header_ok = write_header() && header_ok;
    result.other_ok = header_ok && marker_ok;
  }
  return result;
}

Table::CloseResult Table::close() {
  CloseResult result = write_out();
  header_changed_ = false;
  result.other_ok = file_.close() && result.other_ok;
  return result;
}

}  // namespace stage2
