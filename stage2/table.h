// table.h - one open dBASE III table: its file, columns, record image and
// change flags, and the reads and writes of its header and records. The
// bytes come from table_format.h; the slots and the failure handling are
// tables.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/format.h"
#include "platform/file.h"

namespace stage2 {

// The file name that create and open use: ".DBF" added when the last
// component has no extension; long names are kept whole.
std::string table_file_name(std::string_view path);

// One open table. Record writes go through a buffer of whole 512-byte
// blocks; the file that results is the same as with one write per record.
class Table {
 public:
  // A new table in a file just created, with no records; header_len 0: the
  // length that the columns give.
  Table(platform::File file, std::vector<dbf::Column> columns, std::uint32_t n_records, std::uint32_t header_len = 0);
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The table in an opened file, record 1 current; nullptr when the file is
  // not a valid table (table_format.h's defects). The records lie after the
  // header length that the file gives.
  static std::unique_ptr<Table> read_from(platform::File file);

  // Writes the header (record count 0), descriptors and terminator of a
  // new table; false when not all of them landed.
  [[nodiscard]] bool write_new_header();

  const std::vector<dbf::Column>& columns() const { return columns_; }
  // The column of that name (ignoring ASCII case), or nullptr.
  const dbf::Column* column(std::string_view name) const;
  std::uint32_t header_len() const { return header_len_; }
  std::uint32_t record_len() const { return record_len_; }
  std::uint32_t n_records() const { return n_records_; }
  std::uint32_t record_number() const { return record_number_; }
  bool has_record() const { return has_record_; }
  // The record image of the current record (record_len() bytes).
  std::vector<std::uint8_t>& record() { return record_; }
  const std::vector<std::uint8_t>& record() const { return record_; }

  // Marks the header as changed, as creation does.
  void set_header_changed() { header_changed_ = true; }
  // Marks the current record as changed, so that it is written when the
  // table moves on from it.
  void set_record_changed();
  // Loads record 1 into the image (blanks when there is none).
  void go_top();
  // Writes the pending record, then makes a new record current: blank, or
  // holding `bytes` (as many as fit, blanks after fewer). False when a
  // record write stored fewer bytes than asked.
  [[nodiscard]] bool append_blank() { return append_record({}); }
  [[nodiscard]] bool append_record(std::span<const std::uint8_t> bytes);
  // Record n (from 1) as it now stands, blanks where the file ends early;
  // the bytes stay as they are until the next read_record or change.
  const std::vector<std::uint8_t>& read_record(std::uint32_t n);
  // A read or seek of this table's records failed (not merely ended early).
  bool read_failed() const { return read_failed_; }
  // Drops every record: the table is left with its columns and no record,
  // as a newly created one.
  void discard_records();

  // Writes the changed current record and every buffered record to the
  // file. False when a record write stored fewer bytes than asked; those
  // bytes are not written again (the disk-full prompt says so).
  [[nodiscard]] bool write_pending();

  struct CloseResult {
    bool records_ok = true;  // every record write complete
    bool other_ok = true;    // header, marker, cut and close complete
  };
  // Writes what is pending and, when the header changed, brings it up to
  // date and puts the end-of-file marker after the records: the file is a
  // whole table, and stays open. The header counts as changed still, so the
  // close writes it again.
  [[nodiscard]] CloseResult write_out();
  // write_out, then closes the file.
  [[nodiscard]] CloseResult close();
  // Writes the file through to the disk (after write_out).
  [[nodiscard]] bool sync() { return file_.sync(); }

 private:
  [[nodiscard]] bool write_record();
  // Record n of the file into `out`: record_len() bytes, blanks where the
  // file ends early.
  void read_from_file(std::uint32_t n, std::vector<std::uint8_t>& out);
  [[nodiscard]] bool flush(bool whole_blocks_only);
  void drop_unwritten();
  void drop_pending(std::size_t n);
  [[nodiscard]] bool write_header();
  [[nodiscard]] bool write_marker_at(std::uint64_t eof_at);
  [[nodiscard]] bool end_after_records();

  platform::File file_;
  std::vector<dbf::Column> columns_;
  std::uint32_t header_len_ = 0;
  std::uint32_t record_len_ = 0;
  std::uint32_t n_records_ = 0;
  std::uint32_t record_number_ = 0;
  bool has_record_ = false;
  bool header_changed_ = false;
  bool record_changed_ = false;
  bool read_failed_ = false;
  std::vector<std::uint8_t> record_;
  std::vector<std::uint8_t> read_;           // the last record that read_record took from the file
  std::unique_ptr<std::uint8_t[]> pending_;  // record bytes not yet written: the first pending_len_
  std::size_t pending_len_ = 0;
  std::uint64_t pending_offset_ = 0;  // where they go in the file
  std::size_t unwritten_ = 0;         // of them, the bytes that a failed flush left
};

}  // namespace stage2
