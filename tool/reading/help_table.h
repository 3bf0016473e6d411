// help_table.h - a help table read record by record, read-only and shared, so
// that it reads while an application holds it. Lenient about what other
// tools write (dbf::read_layout's kAnyWriter rules): other versions of the
// format, other header terminators, columns of every type and in any order,
// records laid out by the header's record length, either kind of year
// byte, cells padded with something other than blanks, no end-of-file
// marker. Only a buffer of records is held.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tool/reading/help_record.h"

namespace tool {

struct TableInfo {
  std::uint32_t header_len = 0;
  std::uint32_t record_len = 0;      // from one record to the next (dbf::read_layout's kAnyWriter)
  std::uint32_t header_records = 0;  // the record count the header gives
  std::uint32_t file_records = 0;    // whole records the file holds
  std::uint64_t file_size = 0;
  // Where each of the ten cells lies in a record, width 0 when the table
  // lacks that column.
  std::array<std::uint32_t, kCells> offset{};
  std::array<std::uint32_t, kCells> width{};
  std::array<std::uint16_t, kCells> decimals{};
  // Exactly the ten columns of a help table built by stage two, in order,
  // with their widths: only then can a help source give the same records.
  bool standard = false;
  std::vector<std::string> missing;  // names of the cells without a column
  // Where the header and the columns disagree on the record's length.
  std::vector<std::string> notes;
  // Why the table is no help table, as the message goes on after the
  // table's path (" is not a help table: no columns ..."); "" for a help
  // table.
  std::string refusal;
};

// A record from the bytes of its row: the deletion flag at row[0], each
// cell `width[i]` bytes at `offset[i]` in a column of `decimals[i]` (as
// TableInfo places them).
void record_from_row(const char* row, const std::array<std::uint32_t, kCells>& offset,
                     const std::array<std::uint32_t, kCells>& width, const std::array<std::uint16_t, kCells>& decimals,
                     std::uint32_t number, HelpRecord& record);

class HelpTable {
 public:
  // nullptr with `error` set (a message without the path) when the file
  // cannot be opened or is no table. `dos_error` gets the open's code.
  static std::unique_ptr<HelpTable> open(const std::string& dos_path, std::string& error);

  const TableInfo& info() const { return info_; }
  // The next record; false after the last one the header counts (or the
  // file holds, when it holds fewer) or when a read fails.
  [[nodiscard]] bool next(HelpRecord& record);
  // The same record's row as the file holds it (info().record_len bytes),
  // valid until the next call; nullptr where next() gives false.
  const char* next_row();
  // Back before the first record, as just opened: the records are read
  // again from the file. False when that fails.
  [[nodiscard]] bool rewind();
  bool read_failed() const { return read_failed_; }

 private:
  HelpTable(platform::File file, TableInfo info);
  [[nodiscard]] bool fill();

  platform::File file_;
  TableInfo info_;
  std::vector<char> buf_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::uint32_t number_ = 0;
  bool read_failed_ = false;
};

}  // namespace tool
