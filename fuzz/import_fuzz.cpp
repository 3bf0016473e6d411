// import_fuzz.cpp - the delimited record reader and the import over an index
// file of arbitrary bytes, into a help table in a private temporary
// directory. The table that results must be whole: its header counts the
// records on disk, the file ends with the end-of-file marker right after
// them, and it opens again as a valid table.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stage2/import.h"
#include "support/test_support.h"
#include "support/table_support.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;

constexpr std::size_t kHeaderLen = 354;
constexpr std::size_t kRecordLen = 33;

std::string g_dir;
std::string g_empty_table;  // helptext.dbf as stage two leaves it before the import

void set_up() {
  // Removed with everything in it when the fuzzer exits.
  static const testing_support::TempDir dir;
  g_dir = dir.path();
  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  table_test::build_help_table(tables, g_dir);
  if (!tables.close_all()) std::abort();
  g_empty_table = read_file(g_dir + "/helptext.dbf");
  if (g_empty_table.size() != kHeaderLen + 1) std::abort();
  ::unlink((g_dir + "/temporar.dbf").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_dir.empty()) set_up();
  write_file(g_dir + "/helptext.dbf", g_empty_table);
  write_file(g_dir + "/SHOP.hl2", std::string_view(reinterpret_cast<const char*>(data), size));

  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  failures.tables = &tables;
  tables.open_table(g_dir + "\\helptext.dbf");
  if (tables.table(stage2::Slot::kCurrent) == nullptr) std::abort();
  try {
    stage2::append_from_delimited(tables, g_dir + "\\SHOP.hl2", '"');
  } catch (const stage2::ProgramExit&) {
    std::abort();  // nothing in an import of a readable file ends the program
  }
  if (!tables.close_all() || !failures.reports.empty()) std::abort();

  const std::string file = read_file(g_dir + "/helptext.dbf");
  const std::uint32_t n = table_test::le32(file, 4);
  // Every line gives a record, and a line takes at least one byte.
  if (n > size) std::abort();
  if (file.size() != kHeaderLen + kRecordLen * n + 1 || file.back() != '\x1a') std::abort();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (file[kHeaderLen + kRecordLen * i] != ' ') std::abort();  // the deletion flag stays blank
  }
  tables.open_table(g_dir + "\\helptext.dbf");
  if (tables.table(stage2::Slot::kCurrent) == nullptr) std::abort();
  (void)tables.close_all();
  return 0;
}
