// table_build.cpp - the table steps that build a help table, in their fixed
// order, and the build with failures collected instead of prompted.
#include "stage2/table_build.h"

#include <utility>

#include "common/help_columns.h"
#include "common/library_files.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "stage2/import.h"

namespace stage2 {

namespace {

constexpr char kTextDelimiter = '"';

// The failure handling of a build without a console: the first failure is
// kept as its text, in stage two's words (failures.h), and ends the build;
// nothing is asked.
class CollectedFailures : public Failures {
 public:
  Answer report(FailureClass cls, const FailureReport& report) override { end(failure_words(cls, report, dos_error)); }
  void disk_full() override { end(kDiskFullText); }
  void check_keys() override { check_signals(); }
  void check_signals() override {
    if (platform::termination_requested()) end(kSignalEndText);
  }
  [[noreturn]] void quit() override { throw QuitRequest{}; }

  std::string failure;

 private:
  [[noreturn]] void end(std::string_view text) {
    if (failure.empty()) failure = text;
    throw QuitRequest{};
  }
};

}  // namespace

void write_structure_table(Tables& tables, std::string_view path) {
  tables.create_structure_table(path);
  tables.open_table(path);
  for (const common::HelpColumn& row : common::kHelpColumns) {
    tables.append_blank();
    tables.set_value("FIELD_NAME", row.name);
    tables.set_value("FIELD_TYPE", "N");
    tables.set_value("FIELD_LEN", static_cast<long long>(row.width));
    tables.set_value("FIELD_DEC", 0LL);
  }
  tables.close();
}

void create_help_table(Tables& tables, const HelpTablePaths& paths) {
  write_structure_table(tables, paths.structure);
  tables.open_table(paths.structure, Slot::kSecond);
  tables.create_from_structure(paths.help);
  tables.close(Slot::kSecond);
  tables.open_table(paths.help);
  tables.erase_used(paths.structure);
}

bool build_help_table(Tables& tables, const HelpTablePaths& paths, IndexInput index, std::string_view index_name) {
  create_help_table(tables, paths);
  return append_from_delimited(tables, index_name, std::move(index), kTextDelimiter);
}

BuildResult build_help_table_unprompted(IndexInput index, std::string_view index_name, const HelpTablePaths& paths) {
  CollectedFailures failures;
  Tables tables(failures);
  bool all_on_disk = false;
  try {
    all_on_disk = build_help_table(tables, paths, std::move(index), index_name);
  } catch (const QuitRequest&) {
  }
  // The closing, as the quit step runs it; a failure inside it ends it.
  bool closed = false;
  try {
    closed = tables.close_all();
  } catch (const QuitRequest&) {
  }
  // The structure table of a build that a failure ended before its erase
  // goes too: the one this build created, never another's.
  tables.erase_used(paths.structure);
  BuildResult result;
  result.ok = all_on_disk && closed && failures.failure.empty();
  result.failure = failures.failure;
  if (!result.ok && result.failure.empty()) result.failure = "write error on " + table_file_name(paths.help);
  return result;
}

}  // namespace stage2
