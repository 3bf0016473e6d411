// tables.h - the table services of stage two: the structure table, a table
// created from its rows, open, append blank, set column value and close,
// with one current table and a second one beside it. Every failure goes to
// the failure dispatch (failures.h); the I/O of each table is table.h's.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "stage2/failures.h"
#include "stage2/table.h"

namespace stage2 {

enum class Slot { kCurrent, kSecond };

// Whether access denied on an open sets NETERR(), so that OPEN_ERROR skips
// the open without a word (tables opened by name) or shows it.
enum class DeniedOpen { kSilent, kShown };

// Opens `name` in `mode`. A failed open goes to the dispatch as "open
// error" naming it, and is tried again for as long as the dispatch answers
// repeat; no file after skip. DOSERROR() is the code of the last try, 0
// after one that succeeded.
platform::OpenResult open_with_retry(Failures& failures, const std::string& name, platform::OpenMode mode,
                                     DeniedOpen denied);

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
  // stays open and unchanged, as the current table. Silent on failure, and
  // rows that give more columns or a longer record than a header can
  // describe (fits_a_header) fail the same way; a failed read of the rows
  // stops the program with "read error".
  void create_from_structure(std::string_view path);
  // Closes the table in the slot, then opens the file there. A failed open
  // goes to the dispatch as "open error" (repeated or skipped as it
  // answers); a file that is not a valid table leaves the slot empty
  // without a word. When the creation of this very file failed before, the
  // table that opens is an earlier one: its records are dropped, so the run
  // never adds to what an earlier run left, and it counts as the run's own
  // (erase_used). A current table that is not opened leaves its reason for
  // no_table_cause().
  void open_table(std::string_view path, Slot slot = Slot::kCurrent);
  // Why the last open of the current table left none, in words naming the
  // file ("SHOP\helptext.dbf is read-only"); "" after one that opened.
  const std::string& no_table_cause() const { return no_table_cause_; }
  // A blank record at the end of the current table ("database required"
  // without one).
  void append_blank() { append_record({}); }
  // The same with a record that holds `bytes` (Table::append_record); false
  // when there was no current table.
  bool append_record(std::span<const std::uint8_t> bytes);
  // Stores a value in a column of the current record; a name the table
  // lacks changes nothing. Too wide: asterisks, then "field numeric
  // overflow".
  void set_value(std::string_view column, std::string_view text);
  void set_value(std::string_view column, long long value);
  // Brings the current table's file up to date on disk (Table::write_out),
  // the table staying open; a short record write is the disk-full prompt.
  // Then writes it through to the disk, with the directory that names it,
  // so that a power cut keeps it whole. True when the file now holds the
  // whole table: no write of the tables failed, now or before.
  [[nodiscard]] bool write_out();
  void close(Slot slot = Slot::kCurrent);
  // Erases the table file at `path` (as create gives it its name) that this
  // run used: the one it created, or the one it opened in its place when
  // the creation had failed (a Retry that found a table there). It goes by
  // the name it was created or opened under, never a case variant beside
  // it. Nothing when this run used none there.
  void erase_used(std::string_view path);
  // Closes every open table: the program-end closing. False when any write
  // of these tables failed at any time.
  [[nodiscard]] bool close_all();

  Table* table(Slot slot) { return slot_of(slot).get(); }
  Failures& failures() { return failures_; }

 private:
  std::unique_ptr<Table>& slot_of(Slot slot) { return slot == Slot::kCurrent ? current_ : second_; }
  void create(std::string_view path, std::vector<dbf::Column> columns);
  void record_write_failed();
  // "database required": a record operation without a current table.
  void report_no_table();

  Failures& failures_;
  std::unique_ptr<Table> current_;
  std::unique_ptr<Table> second_;
  std::string current_name_;  // the file name of the current table
  // The host names of the files that this run created, or opened where
  // their creation had failed, by their file names.
  std::map<std::string, std::string, std::less<>> used_;
  bool write_failed_ = false;
  // The file name of the last creation that failed, "" after one that
  // succeeded: a table opened under that name is not the one asked for.
  std::string failed_create_;
  std::string table_file_name_of_second_;  // for the read error message
  std::string no_table_cause_;
};

}  // namespace stage2
