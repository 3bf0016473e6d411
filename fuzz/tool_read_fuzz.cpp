// tool_read_fuzz.cpp - the help library tool's reading and drawing on a help
// table and a text store from the input's bytes, on the in-memory file
// system: list --json, check, show of one key and the export of one page,
// each through the function that tavrelh's command line calls for it (the
// command line's parsing is left out: it is the same for every input).
// Besides not crashing: each ends with status 0, 1 or 2, and every
// descriptor is closed at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/memfs.h"
#include "tool/cli/commands.h"

namespace {

testing_support::MemFs* g_fs = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_fs == nullptr) {
    static testing_support::MemFs fs;
    g_fs = &fs;
  }
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.size() < 5) return 0;
  // Bytes 0 and 1: the table's length (the rest is the text store); bytes 2
  // to 4: the key that show looks for.
  const std::size_t table_len = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
  const std::string key = std::to_string(static_cast<unsigned char>(in[2]) % 4) + "," +
                          std::to_string(static_cast<unsigned char>(in[3]) % 16) + "," +
                          std::to_string(static_cast<unsigned char>(in[4]) % 8);
  in.remove_prefix(5);
  const std::string_view table = in.substr(0, table_len);
  const std::string_view store = in.substr(table.size());

  testing_support::MemFs& fs = *g_fs;
  fs.make_dir("/L");
  fs.write_file("/L/helptext.dbf", table);
  fs.write_file("/L/helptext.txt", store);
  const tool::CommonOptions common;
  tool::CheckOptions check;
  check.targets = {"L"};
  check.color = "never";
  const int statuses[] = {
      tool::run_list(common, "L", true),
      tool::run_check(common, check),
      tool::run_show(common, key, "L", tool::ShowOptions{true, false}),
      tool::run_export_html(common, "L", "/page.html"),
  };
  for (const int status : statuses) {
    if (status < 0 || status > 2) std::abort();
  }
  if (fs.open_count() != 0) std::abort();
  fs.reset();
  return 0;
}
