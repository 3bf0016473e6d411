// tables.cpp - the current table and the second one, and the failures of
// the table steps: a failed open to the dispatch, a short record write to
// the disk-full prompt, a record operation without a table to "database
// required".
#include "stage2/tables.h"

#include <algorithm>
#include <optional>

#include "platform/path.h"

namespace stage2 {

namespace {

std::string_view field_text(const dbf::Column* c, const std::vector<std::uint8_t>& record) {
  if (c == nullptr || c->width == 0) return {};
  return {reinterpret_cast<const char*>(record.data()) + c->offset, c->width};
}

// Why an open that the dispatch skipped (access denied) refused the file.
TableRefusal refusal_of(const std::string& name) {
  if (platform::names_directory(name)) return TableRefusal::kDirectory;
  if (platform::is_read_only(platform::resolve(name))) return TableRefusal::kReadOnly;
  return TableRefusal::kAccessDenied;
}

}  // namespace

platform::OpenResult open_with_retry(Failures& failures, const std::string& name, platform::OpenMode mode,
                                     DeniedOpen denied) {
  for (;;) {
    failures.dos_error = 0;
    failures.net_error = false;
    platform::OpenResult opened = platform::open_file(name, mode);
    if (opened.file.is_open()) return opened;
    // An open that SIGTERM or SIGHUP cut short (a FIFO waiting for its
    // writer) is no failure to show: the signal ends the run here.
    failures.check_signals();
    failures.dos_error = opened.dos_error;
    if (denied == DeniedOpen::kSilent && opened.dos_error == platform::kAccessDenied) failures.net_error = true;
    if (failures.report(FailureClass::kOpenError, open_error_report(name)) == Answer::kSkip) return {};
  }
}

void Tables::create(std::string_view path, std::vector<dbf::Column> columns) {
  close(Slot::kCurrent);
  failures_.dos_error = 0;
  const std::string name = table_file_name(path);
  if (!dbf::fits_a_header(columns.size(), dbf::lay_out(columns))) {
    // A header could not describe the table (its lengths are 16-bit): it is
    // not created, as when the file cannot be, and nothing is touched.
    failed_create_ = name;
    return;
  }
  platform::OpenResult opened = platform::open_file(name, platform::OpenMode::kCreateExclusive);
  if (!opened.file.is_open()) {
    failures_.dos_error = opened.dos_error;
    failed_create_ = name;
    return;
  }
  failed_create_.clear();
  used_[name] = opened.host_path;
  current_name_ = name;
  current_ = std::make_unique<Table>(std::move(opened.file), std::move(columns), 0);
  if (!current_->write_new_header()) write_failed_ = true;
  current_->set_header_changed();
}

void Tables::create_structure_table(std::string_view path) { create(path, dbf::structure_columns()); }

void Tables::erase_used(std::string_view path) {
  const auto used = used_.find(table_file_name(path));
  if (used == used_.end()) return;
  platform::erase_created_file(used->second);
  used_.erase(used);
}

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
  std::vector<dbf::Column> columns;
  const dbf::Column* name = source->column("FIELD_NAME");
  const dbf::Column* type = source->column("FIELD_TYPE");
  const dbf::Column* len = source->column("FIELD_LEN");
  const dbf::Column* dec = source->column("FIELD_DEC");
  const std::uint32_t n_rows = source->n_records() & 0xFFFF;
  columns.reserve(n_rows);
  for (std::uint32_t row = 1; row <= n_rows; ++row) {
    const std::vector<std::uint8_t>& r = source->read_record(row);
    columns.push_back(
        dbf::column_from_row(field_text(name, r), field_text(type, r), field_text(len, r), field_text(dec, r)));
  }
  if (source->read_failed()) {
    // Rows that could not be read would give wrong columns.
    close(Slot::kCurrent);
    failures_.report(FailureClass::kReadError, read_error_report(table_file_name_of_second_));
    return;
  }
  create(path, std::move(columns));
}

void Tables::open_table(std::string_view path, Slot slot) {
  close(slot);
  const std::string name = table_file_name(path);
  if (slot == Slot::kCurrent) no_table_cause_.clear();
  platform::OpenResult opened =
      open_with_retry(failures_, name, platform::OpenMode::kReadWriteExclusive, DeniedOpen::kSilent);
  if (!opened.file.is_open()) {
    if (slot == Slot::kCurrent) no_table_cause_ = table_refusal_words(name, refusal_of(name));
    return;
  }
  std::unique_ptr<Table> table = Table::read_from(std::move(opened.file));
  if (table == nullptr) {  // not a valid table: silent, the slot stays empty
    if (slot == Slot::kCurrent) no_table_cause_ = table_refusal_words(name, TableRefusal::kNotATable);
    return;
  }
  if (name == failed_create_) {
    table->discard_records();
    failed_create_.clear();
    used_[name] = opened.host_path;
  } else if (const auto used = used_.find(name); used != used_.end()) {
    used->second = opened.host_path;
  }
  (slot == Slot::kSecond ? table_file_name_of_second_ : current_name_) = name;
  slot_of(slot) = std::move(table);
}

bool Tables::append_record(std::span<const std::uint8_t> bytes) {
  failures_.net_error = false;
  if (current_ == nullptr) {
    report_no_table();
    return false;
  }
  if (!current_->append_record(bytes)) record_write_failed();
  return true;
}

void Tables::set_value(std::string_view column, std::string_view text) {
  if (current_ == nullptr) {
    report_no_table();
    return;
  }
  const dbf::Column* c = current_->column(column);
  if (c == nullptr) return;
  // The text, cut to the width or filled with blanks.
  const auto field = current_->record().begin() + c->offset;
  const std::size_t n = std::min<std::size_t>(text.size(), c->width);
  std::copy_n(text.begin(), n, field);
  std::fill(field + static_cast<std::ptrdiff_t>(n), field + static_cast<std::ptrdiff_t>(c->width), ' ');
  current_->set_record_changed();
}

void Tables::set_value(std::string_view column, long long value) {
  if (current_ == nullptr) {
    report_no_table();
    return;
  }
  const dbf::Column* c = current_->column(column);
  if (c == nullptr) return;
  const std::optional<std::string> text = dbf::format_integer(value, c->width, c->type == 'N' ? c->decimals : 0);
  const std::string stored = text ? *text : std::string(c->width, '*');
  std::copy(stored.begin(), stored.end(), current_->record().begin() + c->offset);
  current_->set_record_changed();
  if (!text) failures_.report(FailureClass::kNumericOverflow, failure_report(FailureClass::kNumericOverflow));
}

bool Tables::write_out() {
  if (current_ == nullptr) return false;
  const Table::CloseResult result = current_->write_out();
  if (!result.other_ok) write_failed_ = true;
  if (!result.records_ok) record_write_failed();
  if (!write_failed_ &&
      (!current_->sync() || !platform::sync_directory(platform::host_dir(platform::resolve(current_name_))))) {
    write_failed_ = true;
  }
  return !write_failed_;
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

void Tables::report_no_table() { failures_.report(FailureClass::kNoTable, failure_report(FailureClass::kNoTable)); }

void Tables::record_write_failed() {
  write_failed_ = true;
  failures_.disk_full();
}

}  // namespace stage2
