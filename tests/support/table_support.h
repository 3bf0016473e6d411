// table_support.h - what the table and import tests share: a Failures that
// records every report and answers from a script, a settable date, the
// help table built by stage two's own sequence, and little-endian readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/help_columns.h"
#include "common/index_line.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "stage2/failures.h"
#include "stage2/import.h"
#include "stage2/table_build.h"
#include "stage2/tables.h"
#include "support/test_support.h"

namespace table_test {

struct Reported {
  stage2::FailureClass cls;
  stage2::FailureReport report;
  int dos_error;
  bool net_error;
};

// Records reports and answers them from `answers` (kSkip once it is empty).
// quit() runs the program-end closing of `tables` and throws ProgramExit.
class FakeFailures : public stage2::Failures {
 public:
  stage2::Answer report(stage2::FailureClass cls, const stage2::FailureReport& r) override {
    reports.push_back({cls, r, dos_error, net_error});
    if (answers.empty()) return stage2::Answer::kSkip;
    const stage2::Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void disk_full() override {
    ++disk_full_calls;
    if (end_at_disk_full) quit();
  }
  void check_keys() override { ++check_keys_calls; }
  void check_signals() override {
    ++check_signals_calls;
    if (platform::termination_requested()) quit();
  }
  [[noreturn]] void quit() override {
    ++quit_calls;
    if (quit_calls < 5 && tables != nullptr) closed_ok = tables->close_all();
    throw stage2::ProgramExit{1};
  }

  std::vector<Reported> reports;
  std::deque<stage2::Answer> answers;
  stage2::Tables* tables = nullptr;
  bool end_at_disk_full = false;
  int disk_full_calls = 0;
  int check_keys_calls = 0;
  int check_signals_calls = 0;
  int quit_calls = 0;
  bool closed_ok = true;
};

// Sets today's date for the life of the object.
class FixedDate {
 public:
  explicit FixedDate(platform::Date date) {
    date_ = date;
    previous_ = platform::set_clock([] { return date_; });
  }
  ~FixedDate() { platform::set_clock(previous_); }
  FixedDate(const FixedDate&) = delete;
  FixedDate& operator=(const FixedDate&) = delete;

 private:
  static inline platform::Date date_{};
  platform::ClockFn previous_;
};

using common::kHelpColumns;
using stage2::write_structure_table;

// The help table as stage two makes it (stage2::create_help_table) in `dir`,
// a DOS-style directory path; the help table is current.
inline void build_help_table(stage2::Tables& tables, const std::string& dir) {
  stage2::create_help_table(tables, {dir + "\\temporar", dir + "\\helptext.dbf"});
}

// The import as stage two runs it: the index file opened for reading through
// the dispatch, then appended to the current table with '"' as delimiter;
// true when the help table then holds every record.
inline bool import_index_file(stage2::Tables& tables, const std::string& path) {
  return stage2::append_from_delimited(tables, path, stage2::open_index_file(tables.failures(), path), '"');
}

inline std::uint32_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return le16(bytes, at) | (le16(bytes, at + 2) << 16);
}

// n bytes of `b` as a string: the expected images in the tests.
inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// The records that the import makes of `index` in a help table, worked out
// with the index line's byte path alone (a source that gives no words, over
// the whole index in memory), line by line as the import reads: to hold
// against what the import, which takes short values a word at a time,
// stores.
inline std::vector<std::string> byte_path_records(std::string_view index) {
  struct Bytes {
    std::string_view bytes;
    std::size_t at = 0;
    std::uint8_t next() { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at++]) : common::kEndOfFile; }
    void value_begins(std::size_t) {}
    void value_stored(std::size_t, std::size_t) {}
  };
  std::vector<common::SplitColumn> columns;
  std::size_t offset = 1;  // past the deletion flag
  for (const common::HelpColumn& c : kHelpColumns) {
    columns.push_back({offset, static_cast<std::size_t>(c.width), false});
    offset += static_cast<std::size_t>(c.width);
  }
  std::vector<std::string> records;
  Bytes in{index};
  std::uint8_t c = common::kNoByte;
  for (;;) {
    if (c == common::kNoByte) c = in.next();  // the import drops a NUL after a line's end
    if (c == common::kEndOfFile) break;
    std::string image(offset, ' ');
    bool used = false;
    c = common::split_index_line(in, c, columns, '"', reinterpret_cast<std::uint8_t*>(image.data()), used);
    records.push_back(image);
  }
  return records;
}

// The setup of a table or import test: a temporary directory, a
// FakeFailures whose quit step closes the tables, and the table services
// over both.
class TablesTest : public testing::Test {
 protected:
  TablesTest() { failures_.tables = &tables_; }
  // Stage two's help table in dir_, current.
  void build_help_table() { table_test::build_help_table(tables_, dir_.path()); }

  testing_support::TempDir dir_;
  FakeFailures failures_;
  stage2::Tables tables_{failures_};
};

}  // namespace table_test
