// library_build.cpp - tavrelh build's one-process build: the lock, the two
// temporaries, stage one's compile, stage two's table sequence, the commit.
#include "tool/build/library_build.h"

#include <memory>
#include <optional>

#include "common/library_files.h"
#include "platform/file.h"
#include "platform/library_lock.h"
#include "platform/path.h"
#include "platform/replace_file.h"
#include "platform/signals.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage2/table.h"
#include "stage2/table_build.h"
#include "tool/cli/open_error.h"

namespace tool {

namespace {

// Why an output cannot be written, from the DOS code of its failed create
// and the system's code behind it (a name too long is no access denied).
std::string create_error_text(const std::string& dos_path, int dos_error, int os_error) {
  if (platform::error_cause(os_error) == platform::ErrorCause::kNameTooLong) return open_error_text(dos_error, os_error);
  if (dos_error == platform::kAccessDenied && platform::is_read_only(platform::resolve(dos_path))) return "read-only";
  if (dos_error == platform::kAccessDenied) return "cannot be written (access denied)";
  return open_error_text(dos_error);
}

LibraryBuild failed(std::string failure) {
  LibraryBuild result;
  result.failure = std::move(failure);
  return result;
}

// A temporary beside the output `dos_path`; its failure in `failure`.
std::unique_ptr<platform::ReplacementFile> create_output(const std::string& dos_path, std::string& failure) {
  platform::ReplacementResult created = platform::ReplacementFile::create(dos_path, platform::Leftovers::kAll);
  if (!created.file) failure = shown_path(dos_path) + ": " + create_error_text(dos_path, created.dos_error, created.os_error);
  return std::move(created.file);
}

// The text store's temporary and the index lines, compiled; "" or the
// failure.
std::string compile_source(std::string_view source, platform::ReplacementFile& store, std::string& index_lines,
                           const std::string& store_path, LibraryBuild& result) {
  platform::TextReader reader(source);
  platform::TextWriter index(&index_lines);
  const stage1::CompileResult compiled = stage1::compile(reader, store.writer(), index);
  if (compiled.refusal != stage1::Refusal::kNone) {
    return "line " + std::to_string(compiled.refusal_line) + ": " + std::string(stage1::refusal_reason(compiled.refusal));
  }
  if (!index.close()) return "index lines: out of memory";
  result.records = compiled.records;
  if (!store.finish()) return shown_path(store_path) + ": write error";
  return "";
}

// Puts both temporaries in place, the help table last; on a failure the
// previous text store goes back. Signals are held back meanwhile, so that
// none cuts the renames in half.
std::string commit_outputs(platform::ReplacementFile& store, platform::ReplacementFile& table,
                           const std::string& store_path, const std::string& table_path) {
  const platform::SignalsHeld held;
  store.keep_previous();
  std::string failure;
  if (!store.commit() || !store.sync_name()) {
    failure = shown_path(store_path) + ": cannot be put in place";
  } else if (!table.commit() || !table.sync_name()) {
    failure = shown_path(table_path) + ": cannot be put in place";
  }
  if (!failure.empty()) store.restore_previous();
  store.drop_previous();
  return failure;
}

}  // namespace

std::string shown_path(std::string_view dos_path) { return platform::to_host(dos_path); }

LibraryBuild build_library(std::string_view source, const std::string& library,
                           const std::function<void()>& on_wait) {
  platform::LibraryLock::Wait wait;
  wait.on_wait = on_wait;
  const platform::LibraryLock lock = platform::LibraryLock::take(library, wait);
  if (lock.state() == platform::LibraryLock::State::kNoDirectory) {
    return failed(shown_path(library) + ": the help library directory does not exist (create it, or name another with --library or TVL_L)");
  }
  const std::string store_path = common::text_store_path(library);
  const std::string table_path = common::help_table_path(library);
  const std::string structure_path = common::structure_table_path(library);
  // Every check that can refuse an output comes before anything is
  // written: a read-only or held help table stops the build here.
  std::string failure;
  const auto store = create_output(store_path, failure);
  if (!store) return failed(failure);
  const auto table = create_output(table_path, failure);
  if (!table) return failed(failure);

  LibraryBuild result;
  std::string index_lines;
  failure = compile_source(source, *store, index_lines, store_path, result);
  if (!failure.empty()) return failed(failure);

  // The table sequence writes the help table at the temporary's name; the
  // temporary is closed first, so that the table's own open holds the
  // only descriptor. The structure table is the sequence's own: it erases
  // it, and a signal before that removes it with the temporaries.
  if (!table->finish()) return failed(shown_path(table_path) + ": write error");
  const std::string structure_file = platform::resolve(stage2::table_file_name(structure_path));
  platform::add_temporary(structure_file);
  const stage2::BuildResult table_built =
      stage2::build_help_table_from_lines(index_lines, {structure_path, table->temp_path()});
  platform::drop_temporary(structure_file);
  if (!table_built.ok) return failed(shown_path(table_path) + ": " + table_built.failure);

  failure = commit_outputs(*store, *table, store_path, table_path);
  if (!failure.empty()) return failed(failure);
  result.built = true;
  return result;
}

}  // namespace tool
