// open_table_fuzz.cpp - open table over a file of arbitrary bytes, then the
// table operations on what it gives: append, set every column, read back,
// close; and the same file taken as a structure table to create another
// table from its rows. A table file that we write ourselves must open again
// as a valid table. The files lie on the in-memory file system, whose size
// limit turns a record count that puts records gigabytes out into a failed
// write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage2/tables.h"
#include "support/memfs.h"
#include "support/table_support.h"

namespace {

testing_support::MemFs* g_fs = nullptr;

// Columns set by fill_a_record: the first ones and the last. Each set looks
// the name up among all columns, so setting every one of a damaged header's
// thousands of columns would spend the run on that one loop.
constexpr std::size_t kFirstColumnsSet = 16;
// The file is taken as a structure table only when reading its rows is
// bounded work. Each row (those that the header claims and the file does not
// hold read as blanks) is read whole and its four fields are looked up by
// name among all columns; a damaged header claims up to 65,535 rows of 2,000
// columns. Up to 4,096 rows still reach a table of more columns than a
// header can describe, and a loop of 128 rows or 60,000 is the same loop to
// the fuzzer.
constexpr std::uint64_t kMaxStructureRows = 4096;
constexpr std::uint64_t kMaxStructureLookups = 16 * 1024;
constexpr std::uint64_t kMaxStructureBytes = 1u << 20;

bool bounded_structure(const stage2::Table& t) {
  const std::uint64_t rows = t.n_records() & 0xFFFF;
  return rows <= kMaxStructureRows && rows * t.columns().size() <= kMaxStructureLookups &&
         rows * t.record_len() <= kMaxStructureBytes;
}

// Appends a record and sets some columns once from text and once from a number.
void fill_a_record(stage2::Tables& tables) {
  stage2::Table* table = tables.table(stage2::Slot::kCurrent);
  if (table == nullptr) return;
  std::vector<std::string> names;
  const std::vector<dbf::Column>& columns = table->columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i < kFirstColumnsSet || i + 1 == columns.size()) names.push_back(columns[i].name);
  }
  tables.append_blank();
  for (const std::string& name : names) {
    tables.set_value(name, "12345678901234567890");
    tables.set_value(name, -42LL);
  }
  table = tables.table(stage2::Slot::kCurrent);
  if (table != nullptr && table->n_records() > 0) (void)table->read_record(1);
}

void run_one(std::string_view bytes) {
  g_fs->write_file("/lib/IN.DBF", bytes);
  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  failures.tables = &tables;

  tables.open_table("\\lib\\in");
  fill_a_record(tables);
  (void)tables.close_all();

  g_fs->write_file("/lib/IN.DBF", bytes);
  tables.open_table("\\lib\\IN", stage2::Slot::kSecond);
  const stage2::Table* structure = tables.table(stage2::Slot::kSecond);
  if (structure != nullptr && !bounded_structure(*structure)) return;
  // A table of more columns than its 16-bit header length can describe is
  // not something we can write; only smaller ones must come back valid.
  const bool writable = structure != nullptr && (structure->n_records() & 0xFFFF) <= 2000;
  tables.create_from_structure("\\lib\\OUT");
  tables.close(stage2::Slot::kSecond);
  const bool created = tables.table(stage2::Slot::kCurrent) != nullptr;
  (void)tables.close_all();
  if (created && writable) {
    tables.open_table("\\lib\\out");
    if (tables.table(stage2::Slot::kCurrent) == nullptr) std::abort();
    fill_a_record(tables);
    (void)tables.close_all();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_fs == nullptr) {
    static testing_support::MemFs fs;
    // Room for any table a 64 KiB input describes and a record appended to
    // it; a record count that puts the end of the file further out is a
    // failed write, and no run fills megabytes of a file with zeros.
    fs.set_file_limit(1u << 20);
    g_fs = &fs;
  }
  g_fs->reset();
  try {
    run_one(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const stage2::ProgramExit&) {
    // The fake quit step: an end of the program is a fine outcome here.
  }
  if (g_fs->open_count() != 0) std::abort();
  return 0;
}
