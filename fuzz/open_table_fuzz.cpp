// open_table_fuzz.cpp - open table over a file of arbitrary bytes, then the
// table operations on what it gives: append, set every column, read back,
// close; and the same file taken as a structure table to create another
// table from its rows. A table file that we write ourselves must open again
// as a valid table.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage2/tables.h"
#include "support/test_support.h"
#include "support/table_support.h"

namespace {

using testing_support::write_file;

std::string g_dir;

void set_up() {
  // Removed with everything in it when the fuzzer exits.
  static const testing_support::TempDir dir;
  g_dir = dir.path();
}

// Appends a record and sets each column once from text and once from a number.
void fill_a_record(stage2::Tables& tables) {
  stage2::Table* table = tables.table(stage2::Slot::kCurrent);
  if (table == nullptr) return;
  std::vector<std::string> names;
  for (const stage2::Column& c : table->columns()) names.push_back(c.name);
  tables.append_blank();
  for (const std::string& name : names) {
    tables.set_value(name, "12345678901234567890");
    tables.set_value(name, -42LL);
  }
  table = tables.table(stage2::Slot::kCurrent);
  if (table != nullptr && table->n_records() > 0) (void)table->read_record(1);
}

void run_one(std::string_view bytes) {
  write_file(g_dir + "/IN.DBF", bytes);
  ::unlink((g_dir + "/OUT.DBF").c_str());
  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  failures.tables = &tables;

  tables.open_table(g_dir + "\\IN");
  fill_a_record(tables);
  (void)tables.close_all();

  write_file(g_dir + "/IN.DBF", bytes);
  tables.open_table(g_dir + "\\IN", stage2::Slot::kSecond);
  const stage2::Table* structure = tables.table(stage2::Slot::kSecond);
  // A table of more columns than its 16-bit header length can describe is
  // not something we can write; only smaller ones must come back valid.
  const bool writable = structure != nullptr && (structure->n_records() & 0xFFFF) <= 2000;
  tables.create_from_structure(g_dir + "\\OUT");
  tables.close(stage2::Slot::kSecond);
  const bool created = tables.table(stage2::Slot::kCurrent) != nullptr;
  (void)tables.close_all();
  if (created && writable) {
    tables.open_table(g_dir + "\\OUT");
    if (tables.table(stage2::Slot::kCurrent) == nullptr) std::abort();
    fill_a_record(tables);
    (void)tables.close_all();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_dir.empty()) set_up();
  try {
    run_one(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const stage2::ProgramExit&) {
    // The fake quit step: an end of the program is a fine outcome here.
  }
  return 0;
}
