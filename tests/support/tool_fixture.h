// tool_fixture.h - what the tests of tavrelh share: a run directory (the
// current directory of every program), a bin directory on PATH with the
// real tavrelh2, help libraries built there by the real stages, and runs of
// tavrelh.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_directory.h"
#include "support/test_support.h"

namespace tool_tests {

using testing_support::RunResult;
using testing_support::TempDir;

// The worked example: two records, windows 5,10-8,39 and 12,20-14,59.
inline const std::string kExample =
    "* Help texts for the customer screen\r\n1,2,3\tCustomer number\r\n5,10,4,30\r\nType the customer\r\n"
    "number here.\r\n\x01\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n";

class ToolTest : public testing_support::RunDirectoryTest {
 protected:
  RunResult run(const char* program, const char* arg0, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra_env = {}) const {
    testing_support::RunOptions options = in_run_directory();
    for (const auto& [name, value] : extra_env) (*options.env)[name] = value;
    return testing_support::run(program, arg0, args, options);
  }

  // Builds the library `app` in run/ from a help source, through both stages.
  void build(const std::string& app, const std::string& source) const {
    if (!dir_.exists("run/" + app)) dir_.make_dir("run/" + app);
    dir_.write("run/" + app + ".hlp", source);
    const RunResult r = run(TAVRELH1_PATH, "tavrelh1", {app});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  RunResult tavrelh(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& extra_env = {}) const {
    return run(TAVRELH_PATH, "tavrelh", args, extra_env);
  }

  // The benchmark help source (200,000 records, 10 MB) written by
  // bench/generate.py to run/`name`; "" or why it could not be made.
  std::string generate_benchmark_source(const std::string& name) const {
    testing_support::RunOptions options;
    options.cwd = dir_.at("run");
    const RunResult g = testing_support::run(
        "/usr/bin/python3", "python3",
        {std::string(SOURCE_DIR) + "/bench/generate.py", "help-source", name, "--records", "200000"}, options);
    return g.status == 0 ? "" : "python3 cannot run the generator: " + g.err;
  }

  std::string read(const std::string& relative) const { return dir_.read("run/" + relative); }
  void write(const std::string& relative, const std::string& bytes) const { dir_.write("run/" + relative, bytes); }
};

// The bundled example (examples/SHOP.hlp) with two windows made too small
// for their texts: 1,2,3 one row short (four lines in an inside of three
// rows, line 25 the first left out), 3,1,1 four columns short (32
// characters in an inside of 28, on line 41).
inline std::string example_with_cut_texts() {
  std::string source = testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"8,20,6,40\r\n", "8,20,5,40\r\n"}, {"12,40,3,34\r\n", "12,40,3,30\r\n"}}) {
    const std::size_t at = source.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) source.replace(at, from.size(), to);
  }
  return source;
}

// The lines of `text`, split at LF.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace tool_tests

namespace tool_tests {

// A help table record of the ten cells, each stored as the import stores
// it: left-aligned and filled with blanks. `flag` is the deletion flag.
inline std::string record_of(const std::vector<std::string>& cells, char flag = ' ') {
  static constexpr std::size_t kWidths[] = {2, 4, 3, 2, 2, 2, 2, 7, 5, 3};
  std::string r(1, flag);
  for (std::size_t i = 0; i < 10; ++i) {
    std::string cell = i < cells.size() ? cells[i] : "";
    cell.resize(kWidths[i], ' ');
    r += cell;
  }
  return r;
}

inline void put_le(std::string& s, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// How a table's header is written: as tavrelh2 does, or as other writers do.
struct TableForm {
  bool short_terminator = false;  // header of 32n+33: 0x0D without its NUL
  std::uint8_t year = 126;        // years since 1900; 26 for the old kind
  bool end_marker = true;         // 0x1A after the records
  long count = -1;                // record count in the header; -1: the real one
};

// A help table of the ten columns holding these records.
inline std::string help_table_bytes(const std::vector<std::string>& records, const TableForm& form = {}) {
  static const std::pair<const char*, int> kColumns[] = {
      {"VIEWSET", 2},    {"WINDOW", 4},     {"FIELD", 3},     {"LEFTUPROW", 2}, {"LEFTUPCOL", 2},
      {"RIGHTDNROW", 2}, {"RIGHTDNCOL", 2}, {"HELPTEXTP", 7}, {"HELPTEXTL", 5}, {"MAXLINELEN", 3}};
  const std::uint32_t header_len = form.short_terminator ? 353 : 354;
  std::string s(header_len, '\0');
  s[0] = 0x03;
  s[1] = static_cast<char>(form.year);
  s[2] = 12;
  s[3] = 24;
  put_le(s, 4, form.count < 0 ? static_cast<std::uint32_t>(records.size()) : static_cast<std::uint32_t>(form.count), 4);
  put_le(s, 8, header_len, 2);
  put_le(s, 10, 33, 2);
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t d = 32 + 32 * i;
    s.replace(d, std::string(kColumns[i].first).size(), kColumns[i].first);
    s[d + 11] = 'N';
    s[d + 16] = static_cast<char>(kColumns[i].second);
  }
  s[352] = 0x0D;
  for (const std::string& r : records) s += r;
  if (form.end_marker) s += '\x1A';
  return s;
}

// The help table of these records' cells as writers with decimals make it:
// each of the ten columns N with 3 decimals and 4 more characters, every
// number right-aligned as "1.000".
inline std::string decimal_help_table_bytes(const std::vector<std::vector<std::string>>& records) {
  static const std::pair<const char*, int> kColumns[] = {
      {"VIEWSET", 2},    {"WINDOW", 4},     {"FIELD", 3},     {"LEFTUPROW", 2}, {"LEFTUPCOL", 2},
      {"RIGHTDNROW", 2}, {"RIGHTDNCOL", 2}, {"HELPTEXTP", 7}, {"HELPTEXTL", 5}, {"MAXLINELEN", 3}};
  std::string table(354, '\0');
  table[0] = 0x03;
  table[1] = 126, table[2] = 1, table[3] = 1;
  put_le(table, 4, static_cast<std::uint32_t>(records.size()), 4);
  put_le(table, 8, 354, 2);
  put_le(table, 10, 1 + 27 + 40, 2);
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t d = 32 + 32 * i;
    table.replace(d, std::string(kColumns[i].first).size(), kColumns[i].first);
    table[d + 11] = 'N';
    table[d + 16] = static_cast<char>(kColumns[i].second + 4);
    table[d + 17] = 3;
  }
  table[352] = 0x0D;
  for (const std::vector<std::string>& cells : records) {
    table += ' ';
    for (std::size_t i = 0; i < 10; ++i) {
      const std::string value = cells[i] + ".000";
      table += std::string(static_cast<std::size_t>(kColumns[i].second) + 4 - value.size(), ' ') + value;
    }
  }
  table += '\x1A';
  return table;
}

// The worked example's library as the stages build it: its text store and
// the cells of its two records.
inline const std::string kExampleStore = "Type the customer\r\nnumber here.Full name.";
inline const std::vector<std::string> kRecord1 = {"1", "2", "3", "5", "10", "8", "39", "0", "31", "17"};
inline const std::vector<std::string> kRecord2 = {"1", "2", "4", "12", "20", "14", "59", "31", "10", "10"};

// `cells` with the cell at `at` replaced.
inline std::vector<std::string> with(std::vector<std::string> cells, std::size_t at, std::string value) {
  cells[at] = std::move(value);
  return cells;
}

}  // namespace tool_tests
