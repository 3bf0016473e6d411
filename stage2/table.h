// table.h - the dBASE III table services of stage two: the structure table,
// a table created from its rows, open, append blank, set column value and
// close, with one current table and a second one beside it. Failures go to
// the failure dispatch (failures.h); bytes reach the disk via platform::File.
//
// Table file (numbers little-endian), n columns:
//   OFFSET          SIZE      DESCRIPTION
//   0               32        header (kHeader* below)
//   32              32 * n    field descriptors (kDesc* below), column order
//   32 + 32 * n     2         header terminator 0x0D 0x00
//   header length   rl * rc   records, back to back
//   after them      1         end-of-file marker 0x1A; the file ends with it
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "stage2/failures.h"

namespace stage2 {

// Header fields.
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kHeaderVersion = 0;     // 1 byte: 0x03
constexpr std::size_t kHeaderYear = 1;        // 1 byte: year modulo 100
constexpr std::size_t kHeaderMonth = 2;       // 1 byte: 1 to 12
constexpr std::size_t kHeaderDay = 3;         // 1 byte: 1 to 31
constexpr std::size_t kHeaderRecords = 4;     // 4 bytes: record count
constexpr std::size_t kHeaderLength = 8;      // 2 bytes: 32 * n + 34
constexpr std::size_t kHeaderRecordLen = 10;  // 2 bytes: 1 + sum of widths
// Bytes 12 to 31 are zero.

// Field descriptor fields.
constexpr std::size_t kDescSize = 32;
constexpr std::size_t kDescName = 0;       // 11 bytes: name, NUL filled
constexpr std::size_t kDescNameSize = 11;
constexpr std::size_t kDescType = 11;      // 1 byte: type letter
constexpr std::size_t kDescWidth = 16;     // 1 byte: width (low byte for "C")
constexpr std::size_t kDescDecimals = 17;  // 1 byte: decimals ("C": width high byte)
// Bytes 12 to 15 and 18 to 31 are zero.

constexpr std::uint8_t kVersion = 0x03;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kMaxNameLen = 10;

enum class Slot { kCurrent, kSecond };

// One column of an open table.
struct Column {
  std::string name;          // upper case, at most 10 characters
  char type = 'U';           // 'C', 'N', 'D', 'L', 'M', or 'U' for any other
  std::uint16_t width = 0;   // bytes in the record
  std::uint16_t decimals = 0;
  std::uint32_t offset = 0;  // first byte in the record, from 1
};

// The file name that create and open use: ".DBF" added when the last
// component has no extension; long names are kept whole.
std::string table_file_name(std::string_view path);

// The number that a numeric column's text holds, as an integer (the
// fractional part dropped, modulo 2^16): leading blanks, TABs, CRs and LFs
// skipped, then an optional sign, digits, optionally "." and digits, at most
// 64 characters. Text without such a number reads as 0.
std::uint16_t read_number(std::string_view text);

// The column that one structure table row describes.
Column column_from_row(std::string_view field_name, std::string_view field_type,
                       std::string_view field_len, std::string_view field_dec);

// An integer as a numeric column of this width and decimals stores it:
// right-aligned, "-" before the digits, "." and zeros for the decimals.
// nullopt when it does not fit.
std::optional<std::string> format_integer(long long value, unsigned width, unsigned decimals);

// One open table: its file, columns, record image and change flags. Record
// writes go through a buffer of whole 512-byte blocks; the file that results
// is the same as with one write per record.
class Table {
 public:
  // header_len 0: the length that the columns give (a new table).
  Table(platform::File file, std::vector<Column> columns, std::uint32_t n_records, std::uint32_t header_len = 0);
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::vector<Column>& columns() const { return columns_; }
  // The column of that name (ignoring ASCII case), or nullptr.
  const Column* column(std::string_view name) const;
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
  // Writes the pending record, then makes a new blank record current.
  // False when a record write stored fewer bytes than asked.
  bool append_blank();
  // Record n (from 1) as it now stands, blanks where the file ends early.
  std::vector<std::uint8_t> read_record(std::uint32_t n);
  // A read or seek of this table's records failed (not merely ended early).
  bool read_failed() const { return read_failed_; }
  // Drops every record: the table is left with its columns and no record,
  // as a newly created one.
  void discard_records();

  struct CloseResult {
    bool records_ok = true;  // every record write complete
    bool other_ok = true;    // header, marker, cut and close complete
  };
  // Writes what is pending, brings the header up to date when it changed,
  // and closes the file.
  CloseResult close();

 private:
  bool write_record();
  std::vector<std::uint8_t> read_from_file(std::uint32_t n);
  bool flush(bool whole_blocks_only);
  bool write_marker_at(std::uint64_t eof_at);
  bool end_after_records();

  platform::File file_;
  std::vector<Column> columns_;
  std::uint32_t header_len_ = 0;
  std::uint32_t record_len_ = 0;
  std::uint32_t n_records_ = 0;
  std::uint32_t record_number_ = 0;
  bool has_record_ = false;
  bool header_changed_ = false;
  bool record_changed_ = false;
  bool read_failed_ = false;
  std::vector<std::uint8_t> record_;
  std::vector<std::uint8_t> pending_;  // record bytes not yet written
  std::uint64_t pending_offset_ = 0;   // where pending_ goes in the file
};

// The tables of stage two: one current table and a second one, with every
// failure handed to the failure dispatch.
class Tables {
 public:
  explicit Tables(Failures& failures) : failures_(failures) {}
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  // Creates the structure table (FIELD_NAME C 10, FIELD_TYPE C 1, FIELD_LEN
  // N 3, FIELD_DEC N 3) as the current table. A failed create is silent and
  // leaves no current table.
  void create_structure_table(std::string_view path);
  // Creates a table with one column per row of the second table, which
  // stays open and unchanged, as the current table. Silent on failure; a
  // failed read of the rows stops the program with "read error".
  void create_from_structure(std::string_view path);
  // Closes the table in the slot, then opens the file there. A failed open
  // goes to the dispatch as "open error" (repeated or skipped as it
  // answers); a file that is not a valid table leaves the slot empty
  // without a word. When the creation of this very file failed before, the
  // table that opens is an earlier one: its records are dropped, so the run
  // never adds to what an earlier run left.
  void open_table(std::string_view path, Slot slot = Slot::kCurrent);
  // A blank record at the end of the current table ("database required"
  // without one).
  void append_blank();
  // Stores a value in a column of the current record; a name the table
  // lacks changes nothing. Too wide: asterisks, then "field numeric
  // overflow".
  void set_value(std::string_view column, std::string_view text);
  void set_value(std::string_view column, long long value);
  void close(Slot slot = Slot::kCurrent);
  // Closes every open table: the program-end closing. False when any write
  // of these tables failed at any time.
  bool close_all();

  Table* table(Slot slot) { return slot_of(slot).get(); }
  Failures& failures() { return failures_; }

 private:
  std::unique_ptr<Table>& slot_of(Slot slot) {
    return slot == Slot::kCurrent ? current_ : second_;
  }
  void create(std::string_view path, std::vector<Column> columns);
  void record_write_failed();
  // "database required": a record operation without a current table.
  void report_no_table();

  Failures& failures_;
  std::unique_ptr<Table> current_;
  std::unique_ptr<Table> second_;
  bool write_failed_ = false;
  // The file name of the last creation that failed, "" after one that
  // succeeded: a table opened under that name is not the one asked for.
  std::string failed_create_;
  std::string table_file_name_of_second_;  // for the read error message
};

}  // namespace stage2
