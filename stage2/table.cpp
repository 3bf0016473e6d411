// table.cpp - dBASE III table writer and reader for stage two.
// Layout: offset table in table.h. Bytes go via platform::File only; the
// header reaches the disk at creation and at a close after a change.
#include "stage2/table.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/clock.h"
#include "platform/path.h"
#include "stage2/bytes.h"

namespace stage2 {

namespace {

// Record writes collect here and go out in whole 512-byte blocks of the file.
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kFlushAt = 64 * kBlockSize;
constexpr std::size_t kMaxNumberLen = 64;

using Block = std::array<std::uint8_t, kHeaderSize>;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives the columns their offsets; returns the record length.
std::uint32_t lay_out(std::vector<Column>& columns) {
  std::uint32_t offset = 1;
  for (Column& c : columns) {
    c.offset = offset;
    offset += c.width;
  }
  return offset;
}

std::uint32_t header_len_for(std::size_t n_columns) {
  return static_cast<std::uint32_t>(kHeaderSize + kDescSize * n_columns + 2);
}

Block header_bytes(std::uint32_t n_records, std::uint32_t header_len, std::uint32_t record_len) {
  const platform::Date date = platform::today();
  Block h{};
  h[kHeaderVersion] = kVersion;
  h[kHeaderYear] = static_cast<std::uint8_t>(date.year % 100);
  h[kHeaderMonth] = static_cast<std::uint8_t>(date.month);
  h[kHeaderDay] = static_cast<std::uint8_t>(date.day);
  put_le32(&h[kHeaderRecords], n_records);
  // Both lengths are 16-bit on disk.
  put_le16(&h[kHeaderLength], static_cast<std::uint16_t>(header_len));
  put_le16(&h[kHeaderRecordLen], static_cast<std::uint16_t>(record_len));
  return h;
}

Block descriptor_bytes(const Column& c) {
  Block d{};
  for (std::size_t i = 0; i < c.name.size() && i < kMaxNameLen; ++i) {
    d[kDescName + i] = static_cast<std::uint8_t>(c.name[i]);
  }
  d[kDescType] = static_cast<std::uint8_t>(c.type);
  d[kDescWidth] = static_cast<std::uint8_t>(c.width & 0xFF);
  if (c.type == 'C') d[kDescDecimals] = static_cast<std::uint8_t>(c.width >> 8);
  if (c.type == 'N') d[kDescDecimals] = static_cast<std::uint8_t>(c.decimals & 0xFF);
  return d;
}

// Header, descriptors and terminator of a new table; true when all landed.
bool write_new_header(platform::File& file, const std::vector<Column>& columns,
                      std::uint32_t record_len) {
  std::vector<std::uint8_t> bytes;
  const Block h = header_bytes(0, header_len_for(columns.size()), record_len);
  bytes.insert(bytes.end(), h.begin(), h.end());
  for (const Column& c : columns) {
    const Block d = descriptor_bytes(c);
    bytes.insert(bytes.end(), d.begin(), d.end());
  }
  bytes.push_back(kTerminator);
  bytes.push_back(0x00);
  return file.write(bytes.data(), bytes.size()) == bytes.size();
}

// Reads exactly len bytes at offset; false when fewer arrive.
bool read_at(platform::File& file, std::uint64_t offset, std::uint8_t* buf, std::size_t len) {
  if (!file.seek(offset)) return false;
  std::size_t done = 0;
  while (done < len) {
    const long n = file.read(buf + done, len - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The column that one 32-byte descriptor slot gives on open.
Column column_from_descriptor(const std::uint8_t* d) {
  Column c;
  std::size_t i = 0;
  while (i < kDescNameSize && (d[i] == ' ' || d[i] == '\t' || d[i] == '\n')) ++i;
  for (; i < kDescNameSize && d[i] != 0 && d[i] != ' ' && c.name.size() < kMaxNameLen; ++i) {
    c.name.push_back(upper(static_cast<char>(d[i])));
  }
  const char type = static_cast<char>(d[kDescType]);
  switch (type) {
    case 'C':
      c.width = static_cast<std::uint16_t>(d[kDescWidth] | (d[kDescDecimals] << 8));
      break;
    case 'N':
      c.width = d[kDescWidth];
      c.decimals = d[kDescDecimals];
      break;
    case 'D':
    case 'L':
    case 'M':
      c.width = d[kDescWidth];
      break;
    default:
      break;
  }
  c.type = (type == 'C' || type == 'N' || type == 'D' || type == 'L' || type == 'M') ? type : 'U';
  return c;
}

// The columns of a table file, or nullopt when it is not a valid table: a
// wrong version, a header that is short, below 34 bytes, longer than the
// file, or whose descriptors run past it without a terminator.
std::optional<std::vector<Column>> read_columns(platform::File& file, std::uint32_t& n_records,
                                                std::uint32_t& header_len_out) {
  Block h{};
  if (!read_at(file, 0, h.data(), h.size())) return std::nullopt;
  if ((h[kHeaderVersion] & 0x7F) != kVersion) return std::nullopt;
  const std::uint32_t header_len = get_le16(&h[kHeaderLength]);
  n_records = get_le32(&h[kHeaderRecords]);
  const std::optional<std::uint64_t> size = file.size();
  if (header_len < header_len_for(0) || !size || header_len > *size) return std::nullopt;

  std::vector<std::uint8_t> rest(header_len - kHeaderSize);
  if (!read_at(file, kHeaderSize, rest.data(), rest.size())) return std::nullopt;
  std::vector<Column> columns;
  std::size_t at = 0;
  while (at < rest.size() && rest[at] != kTerminator) {
    if (rest.size() - at < kDescSize) return std::nullopt;  // runs past the header
    columns.push_back(column_from_descriptor(&rest[at]));
    at += kDescSize;
  }
  // A header that its descriptors fill exactly needs no terminator.
  header_len_out = header_len;
  return columns;
}

std::string_view field_text(const Table& t, const std::vector<std::uint8_t>& record,
                            std::string_view name) {
  const Column* c = t.column(name);
  if (c == nullptr || c->width == 0) return {};
  return {reinterpret_cast<const char*>(record.data()) + c->offset, c->width};
}

std::vector<Column> structure_columns() {
  return {
      Column{"FIELD_NAME", 'C', 10, 0, 0},
      Column{"FIELD_TYPE", 'C', 1, 0, 0},
      Column{"FIELD_LEN", 'N', 3, 0, 0},
      Column{"FIELD_DEC", 'N', 3, 0, 0},
  };
}

}  // namespace

// ==== Names, numbers, structure rows ====

std::string table_file_name(std::string_view path) {
  std::string name(path);
  const std::size_t last = name.find_last_of("\\/:");
  const std::size_t base = last == std::string::npos ? 0 : last + 1;
  if (name.find('.', base) == std::string::npos) name += ".DBF";
  // No cut to 63 characters as on the old system: a help library path of
  // today's length would then name other files than the ones it names.
  return name;
}

std::uint16_t read_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  text.remove_prefix(i);
  if (text.size() > kMaxNumberLen) text = text.substr(0, kMaxNumberLen);
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Only the integer part counts; digits after a "." change nothing.
  std::uint16_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = static_cast<std::uint16_t>(value * 10 + (text[at] - '0'));
  }
  return negative ? static_cast<std::uint16_t>(0x10000 - value) : value;
}

Column column_from_row(std::string_view field_name, std::string_view field_type,
                       std::string_view field_len, std::string_view field_dec) {
  Column c;
  for (std::size_t i = 0; i < field_name.size() && field_name[i] != ' ' && i < kMaxNameLen; ++i) {
    c.name.push_back(upper(field_name[i]));
  }
  const char type = field_type.empty() ? ' ' : upper(field_type[0]);
  switch (type) {
    case 'C':
      c.width = static_cast<std::uint16_t>(read_number(field_len) + 256 * (read_number(field_dec) & 0xFF));
      break;
    case 'N':
      c.width = read_number(field_len);
      c.decimals = read_number(field_dec);
      break;
    case 'D':
      c.width = 8;
      break;
    case 'L':
      c.width = 1;
      break;
    case 'M':
      c.width = 10;
      break;
    default:
      c.type = 'U';
      return c;
  }
  c.type = type;
  return c;
}

std::optional<std::string> format_integer(long long value, unsigned width, unsigned decimals) {
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude);
  if (decimals > 0) {
    text += '.';
    text.append(decimals, '0');
  }
  if (text.size() > width) return std::nullopt;
  text.insert(0, width - text.size(), ' ');
  return text;
}

// ==== One open table ====

Table::Table(platform::File file, std::vector<Column> columns, std::uint32_t n_records, std::uint32_t header_len)
    : file_(std::move(file)), columns_(std::move(columns)), n_records_(n_records) {
  record_len_ = lay_out(columns_);
  header_len_ = header_len != 0 ? header_len : header_len_for(columns_.size());
  record_.assign(record_len_, ' ');
}

const Column* Table::column(std::string_view name) const {
  for (const Column& c : columns_) {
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
  if (has_record_) record_ = read_from_file(1);
}

bool Table::append_blank() {
  const bool ok = !record_changed_ || write_record();
  ++n_records_;
  record_number_ = n_records_;
  record_.assign(record_len_, ' ');
  has_record_ = true;
  header_changed_ = true;
  record_changed_ = true;
  return ok;
}

std::vector<std::uint8_t> Table::read_record(std::uint32_t n) {
  if (has_record_ && n == record_number_) return record_;
  return read_from_file(n);
}

std::vector<std::uint8_t> Table::read_from_file(std::uint32_t n) {
  std::vector<std::uint8_t> out(record_len_, ' ');
  flush(false);  // the record may still sit in the write buffer
  const std::uint64_t offset = header_len_ + static_cast<std::uint64_t>(n - 1) * record_len_;
  if (n == 0) return out;
  if (!file_.seek(offset)) {
    read_failed_ = true;
    return out;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const long got = file_.read(out.data() + done, out.size() - done);
    if (got < 0) read_failed_ = true;
    if (got <= 0) break;  // the file ends early: the rest stays blank
    done += static_cast<std::size_t>(got);
  }
  return out;
}

void Table::discard_records() {
  pending_.clear();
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
  if (!pending_.empty() && offset != pending_offset_ + pending_.size()) ok = flush(false);
  if (pending_.empty()) pending_offset_ = offset;
  pending_.insert(pending_.end(), record_.begin(), record_.end());
  if (pending_.size() >= kFlushAt) ok = flush(true) && ok;
  return ok;
}

// Writes the buffered records; with whole_blocks_only, only up to the last
// 512-byte boundary of the file, keeping the rest for the next write.
bool Table::flush(bool whole_blocks_only) {
  if (pending_.empty()) return true;
  std::size_t len = pending_.size();
  if (whole_blocks_only) {
    const std::uint64_t end = (pending_offset_ + len) / kBlockSize * kBlockSize;
    if (end <= pending_offset_) return true;
    len = static_cast<std::size_t>(end - pending_offset_);
  }
  // A short write is not repeated: those bytes are dropped.
  const bool ok = file_.seek(pending_offset_) && file_.write(pending_.data(), len) == len;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(len));
  pending_offset_ += len;
  return ok;
}

bool Table::write_marker_at(std::uint64_t eof_at) {
  return file_.seek(eof_at) && file_.write(&kEndOfFile, 1) == 1 && file_.truncate(eof_at + 1);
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
  write_marker_at(header_len_ + static_cast<std::uint64_t>(n_records_) * record_len_);
  return false;
}

Table::CloseResult Table::close() {
  CloseResult result;
  if (record_changed_) result.records_ok = write_record();
  result.records_ok = flush(false) && result.records_ok;
  if (header_changed_) {
    const auto write_header = [this] {
      const Block h = header_bytes(n_records_, header_len_, record_len_);
      return file_.seek(0) && file_.write(h.data(), h.size()) == h.size();
    };
    const std::uint32_t counted = n_records_;
    bool header_ok = write_header();
    const bool marker_ok = end_after_records();
    // On a full disk the header counted records that never reached it.
    if (n_records_ != counted) header_ok = write_header() && header_ok;
    result.other_ok = header_ok && marker_ok;
    header_changed_ = false;
  }
  result.other_ok = file_.close() && result.other_ok;
  return result;
}

// ==== The current table and the second one ====

void Tables::create(std::string_view path, std::vector<Column> columns) {
  close(Slot::kCurrent);
  failures_.dos_error = 0;
  const std::string name = table_file_name(path);
  platform::OpenResult opened = platform::open_file(name, platform::OpenMode::kCreateExclusive);
  if (!opened.file.is_open()) {
    failures_.dos_error = opened.dos_error;
    failed_create_ = name;
    return;
  }
  failed_create_.clear();
  const std::uint32_t record_len = lay_out(columns);
  if (!write_new_header(opened.file, columns, record_len)) write_failed_ = true;
  current_ = std::make_unique<Table>(std::move(opened.file), std::move(columns), 0);
  current_->set_header_changed();
}

void Tables::create_structure_table(std::string_view path) { create(path, structure_columns()); }

void Tables::create_from_structure(std::string_view path) {
  Table* source = second_.get();
  if (source == nullptr) {
    // Nothing to read the rows from (its open was skipped): no table is
    // created, and the run does not go on to fill whatever help table an
    // earlier run left.
    close(Slot::kCurrent);
    report_no_table();
    return;
  }
  std::vector<Column> columns;
  const std::uint32_t n_rows = source->n_records() & 0xFFFF;
  for (std::uint32_t row = 1; row <= n_rows; ++row) {
    const std::vector<std::uint8_t> r = source->read_record(row);
    columns.push_back(column_from_row(field_text(*source, r, "FIELD_NAME"), field_text(*source, r, "FIELD_TYPE"),
                                      field_text(*source, r, "FIELD_LEN"), field_text(*source, r, "FIELD_DEC")));
  }
  if (source->read_failed()) {
    // Rows that could not be read would give wrong columns.
    close(Slot::kCurrent);
    FailureReport report;
    report.info = "read error " + table_file_name_of_second_;
    failures_.report(FailureClass::kReadError, report);
    return;
  }
  create(path, std::move(columns));
}

void Tables::open_table(std::string_view path, Slot slot) {
  close(slot);
  const std::string name = table_file_name(path);
  for (;;) {
    failures_.dos_error = 0;
    failures_.net_error = false;
    platform::OpenResult opened = platform::open_file(name, platform::OpenMode::kReadWriteExclusive);
    if (opened.file.is_open()) {
      std::uint32_t n_records = 0;
      std::uint32_t header_len = 0;
      std::optional<std::vector<Column>> columns = read_columns(opened.file, n_records, header_len);
      if (!columns) return;  // not a valid table: silent, the slot stays empty
      // The records lie after the header length that the file gives.
      auto table = std::make_unique<Table>(std::move(opened.file), std::move(*columns), n_records, header_len);
      table->go_top();
      if (name == failed_create_) {
        table->discard_records();
        failed_create_.clear();
      }
      if (slot == Slot::kSecond) table_file_name_of_second_ = name;
      slot_of(slot) = std::move(table);
      return;
    }
    failures_.dos_error = opened.dos_error;
    if (opened.dos_error == platform::kAccessDenied) failures_.net_error = true;
    FailureReport report;
    report.info = "open error";
    report.model = "USE";
    report.subject = name;
    if (failures_.report(FailureClass::kOpenError, report) == Answer::kSkip) return;
  }
}

void Tables::append_blank() {
  failures_.net_error = false;
  if (current_ == nullptr) {
    report_no_table();
    return;
  }
  if (!current_->append_blank()) record_write_failed();
}

void Tables::set_value(std::string_view column, std::string_view text) {
  if (current_ == nullptr) {
    report_no_table();
    return;
  }
  const Column* c = current_->column(column);
  if (c == nullptr) return;
  for (std::size_t i = 0; i < c->width; ++i) {
    current_->record()[c->offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
  }
  current_->set_record_changed();
}

void Tables::set_value(std::string_view column, long long value) {
  if (current_ == nullptr) {
    report_no_table();
    return;
  }
  const Column* c = current_->column(column);
  if (c == nullptr) return;
  const std::optional<std::string> text = format_integer(value, c->width, c->type == 'N' ? c->decimals : 0);
  const std::string stored = text ? *text : std::string(c->width, '*');
  std::copy(stored.begin(), stored.end(), current_->record().begin() + c->offset);
  current_->set_record_changed();
  if (!text) {
    FailureReport report;
    report.info = "field numeric overflow";
    failures_.report(FailureClass::kNumericOverflow, report);
  }
}

void Tables::close(Slot slot) {
  std::unique_ptr<Table> table = std::move(slot_of(slot));
  if (table == nullptr) return;
  // The file is complete and closed before any prompt, so that an end
  // chosen there finds nothing of this table left to do.
  const Table::CloseResult result = table->close();
  table.reset();
  if (!result.other_ok) write_failed_ = true;
  if (!result.records_ok) record_write_failed();
}

bool Tables::close_all() {
  close(Slot::kCurrent);
  close(Slot::kSecond);
  return !write_failed_;
}

void Tables::report_no_table() {
  FailureReport report;
  report.info = "database required";
  failures_.report(FailureClass::kNoTable, report);
}

void Tables::record_write_failed() {
  write_failed_ = true;
  failures_.disk_full();
}

}  // namespace stage2
