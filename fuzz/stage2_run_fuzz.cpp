// stage2_run_fuzz.cpp - the whole of stage two, as its main() runs it, on
// the in-memory file system and console: an index file, a help library that
// may hold tables of earlier runs (damaged, read-only, held by another
// process), a disk that may fill up, and keys that answer the prompts. The
// input's first bytes set the scene; the rest is the index file. Besides not
// crashing: the run ends with status 0 only after its closing message; a
// run that ends with the index file erased leaves a whole help table (its
// header counts the records in the file, the end-of-file marker follows
// them); every descriptor is closed at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "stage2/driver.h"
#include "support/console_memory.h"
#include "support/memfs.h"

namespace {

// What the first byte of the input asks for.
enum Scene : unsigned {
  kLibraryFromTvlL = 1u << 0,    // TVL_L names the library "LIB"; else the name SHOP
  kLibraryMissing = 1u << 1,     // the library directory is not there
  kOldHelpTable = 1u << 2,       // helptext.dbf of an earlier run (bytes from the input)
  kOldTableReadOnly = 1u << 3,   // ... and read-only
  kOldTableHeld = 1u << 4,       // ... and held by another process
  kOldStructureTable = 1u << 5,  // temporar.DBF left by an earlier run, the same bytes
  kDiskFills = 1u << 6,          // files stop growing (second byte: where)
  kIndexReadOnly = 1u << 7,      // the index file is write-protected
};

constexpr std::size_t kHeaderLen = 354;
constexpr std::size_t kRecordLen = 33;
const std::string kClosing = "have been created";

std::uint32_t le(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

platform::Key key_of(unsigned char b) {
  switch (b % 8) {
    case 0:
      return testing_support::char_key('Y');
    case 1:
      return testing_support::char_key('N');
    case 2:
      return testing_support::char_key('y');
    case 3:
      return testing_support::kind_key(platform::KeyKind::kEnter);
    case 4:
      return testing_support::kind_key(platform::KeyKind::kEsc);
    case 5:
      return testing_support::kind_key(platform::KeyKind::kAltC);
    case 6:
      return testing_support::kind_key(platform::KeyKind::kSignal);
    default:
      return testing_support::char_key(static_cast<char>(b));
  }
}

platform::Date fixed_date() { return {2024, 12, 31}; }

bool screen_has(const testing_support::MemoryConsole& c, const std::string& text) {
  for (int r = 0; r < platform::kScreenRows; ++r) {
    if (c.row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

testing_support::MemFs* g_fs = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_fs == nullptr) {
    static testing_support::MemFs fs;
    g_fs = &fs;
    platform::set_clock(fixed_date);
  }
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto take = [&in]() -> unsigned char {
    if (in.empty()) return 0;
    const unsigned char b = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    return b;
  };
  const unsigned scene = take();
  const unsigned fill_at = take();
  const unsigned n_keys = take() % 16;
  // Kept from input to input, so that its rows are not made again, and
  // emptied at the end of each as the file system is.
  static testing_support::MemoryConsole console;
  for (unsigned i = 0; i < n_keys; ++i) console.on_wait({key_of(take())});
  const std::size_t old_len = std::min<std::size_t>(le(std::string(in.substr(0, 2)) + std::string(2, '\0'), 0, 2),
                                                    in.size() > 2 ? in.size() - 2 : 0);
  if (in.size() >= 2) in.remove_prefix(2);
  const std::string_view old_table = in.substr(0, old_len);
  const std::string_view index = in.substr(old_len);

  // The file system is empty here: every input empties it at its end, so
  // that each frees what it allocated (libFuzzer runs an input a second time
  // when it ends with more allocations than it began with, to look for a
  // leak).
  testing_support::MemFs& fs = *g_fs;
  platform::clear_termination();
  const std::string lib = (scene & kLibraryFromTvlL) != 0 ? "/LIB" : "/SHOP";
  if ((scene & kLibraryMissing) == 0) fs.make_dir(lib);
  if ((scene & kLibraryMissing) == 0 && (scene & kOldHelpTable) != 0) {
    fs.write_file(lib + "/HELPTEXT.DBF", old_table, (scene & kOldTableReadOnly) != 0 ? 0444 : 0644);
    if ((scene & kOldTableHeld) != 0) fs.hold_by_other(lib + "/HELPTEXT.DBF");
  }
  if ((scene & kLibraryMissing) == 0 && (scene & kOldStructureTable) != 0) {
    fs.write_file(lib + "/temporar.DBF", old_table);
  }
  fs.write_file("/shop.HL2", index, (scene & kIndexReadOnly) != 0 ? 0444 : 0644);
  fs.set_file_limit((scene & kDiskFills) != 0 ? 128 + fill_at * 64 : 16u << 20);

  const int status = stage2::run({"SHOP"}, (scene & kLibraryFromTvlL) != 0 ? "LIB" : "SHOP", console);
  platform::clear_termination();

  if (status != 0 && status != 1) std::abort();
  if (status == 0 && !screen_has(console, kClosing)) std::abort();
  if (!fs.exists("/shop.HL2")) {
    // The index file goes only once the help table holds every record.
    std::string name;  // helptext.dbf, or the spelling an earlier table had
    for (const std::string& n : fs.list(lib)) {
      if (platform::equal_ignoring_case(n, "helptext.dbf") && (name.empty() || n < name)) name = n;
    }
    if (name.empty()) std::abort();
    const std::string& table = fs.read_file(lib + "/" + name);
    if (table.size() < kHeaderLen + 1 || table[0] != 3) std::abort();
    const std::uint32_t n = le(table, 4, 4);
    if (le(table, 8, 2) != kHeaderLen || le(table, 10, 2) != kRecordLen) std::abort();
    if (table.size() != kHeaderLen + kRecordLen * std::size_t{n} + 1 || table.back() != '\x1a') std::abort();
    if (n > index.size()) std::abort();
  }
  if (fs.open_count() != 0) std::abort();
  fs.reset();
  console.reset();
  return 0;
}
