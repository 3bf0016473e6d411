// import_fuzz.cpp - the delimited record reader and the import over an index
// file of arbitrary bytes, as stage two runs it (the index file opened for
// reading first, then imported), into a help table on the in-memory file
// system. The table that results must be whole: its header counts the
// records in the file, the file ends with the end-of-file marker right after
// them, it opens again as a valid table, every descriptor is closed, and
// every record is what the index line's byte path makes of its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "stage2/import.h"
#include "support/memfs.h"
#include "support/table_support.h"

namespace {

constexpr std::size_t kHeaderLen = 354;
constexpr std::size_t kRecordLen = 33;

testing_support::MemFs* g_fs = nullptr;
std::string g_empty_table;  // helptext.dbf as stage two leaves it before the import

void set_up() {
  static testing_support::MemFs fs;
  g_fs = &fs;
  fs.make_dir("/lib");
  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  table_test::build_help_table(tables, "\\lib");
  if (!tables.close_all()) std::abort();
  g_empty_table = fs.read_file("/lib/helptext.dbf");
  if (g_empty_table.size() != kHeaderLen + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_fs == nullptr) set_up();
  g_fs->reset();
  g_fs->write_file("/lib/helptext.dbf", g_empty_table);
  g_fs->write_file("/lib/SHOP.hl2", std::string_view(reinterpret_cast<const char*>(data), size));

  table_test::FakeFailures failures;
  stage2::Tables tables(failures);
  failures.tables = &tables;
  tables.open_table("\\lib\\helptext.dbf");
  if (tables.table(stage2::Slot::kCurrent) == nullptr) std::abort();
  platform::File source = stage2::open_index_file(failures, "\\LIB\\shop.HL2");
  if (!source.is_open()) std::abort();
  try {
    static_cast<void>(stage2::append_from_delimited(tables, "\\LIB\\shop.HL2", std::move(source), '"'));
  } catch (const stage2::ProgramExit&) {
    std::abort();  // nothing in an import of a readable file ends the program
  }
  if (!tables.close_all() || !failures.reports.empty()) std::abort();

  const std::string& file = g_fs->read_file("/lib/helptext.dbf");
  const std::uint32_t n = table_test::le32(file, 4);
  // Every line gives a record, and a line takes at least one byte.
  if (n > size) std::abort();
  if (file.size() != kHeaderLen + kRecordLen * n + 1 || file.back() != '\x1a') std::abort();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (file[kHeaderLen + kRecordLen * i] != ' ') std::abort();  // the deletion flag stays blank
  }
  // The import takes short values a word at a time: its records are those
  // of the index line's byte path.
  const std::vector<std::string> bytewise =
      table_test::byte_path_records(std::string_view(reinterpret_cast<const char*>(data), size));
  if (bytewise.size() != n) std::abort();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (file.compare(kHeaderLen + kRecordLen * i, kRecordLen, bytewise[i]) != 0) std::abort();
  }
  tables.open_table("\\lib\\helptext.dbf");
  if (tables.table(stage2::Slot::kCurrent) == nullptr) std::abort();
  (void)tables.close_all();
  if (g_fs->open_count() != 0) std::abort();
  return 0;
}
