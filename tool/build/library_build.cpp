// library_build.cpp - tavrelh build's one-process build: the locks, the
// three temporaries, stage one's compile, stage two's table sequence on the
// index file, the commit through the index file.
#include "tool/build/library_build.h"

#include <memory>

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
  if (platform::error_cause(os_error) == platform::ErrorCause::kNameTooLong)
    return open_error_text(dos_error, os_error);
  if (dos_error == platform::kAccessDenied && platform::is_read_only(platform::resolve(dos_path))) return "read-only";
  if (dos_error == platform::kAccessDenied) return "cannot be written (access denied)";
  return open_error_text(dos_error);
}

LibraryBuild failed(std::string failure) {
  LibraryBuild result;
  result.failure = std::move(failure);
  return result;
}

// Under a lock, every temporary beside an output is one that an ended run
// left; without one (a file system without locks), only those of runs that
// no longer run are.
platform::Leftovers leftovers_under(bool locked) {
  return locked ? platform::Leftovers::kAll : platform::Leftovers::kOfEndedRuns;
}

// One output: its path as built and its temporary.
struct Output {
  std::string path;
  std::unique_ptr<platform::ReplacementFile> file;
};

// A temporary beside the output `dos_path`; "" or the failure.
std::string create_output(Output& out, const std::string& dos_path, platform::Leftovers leftovers) {
  out.path = dos_path;
  platform::ReplacementResult created = platform::ReplacementFile::create(dos_path, leftovers);
  out.file = std::move(created.file);
  return out.file ? "" : shown_path(dos_path) + ": " + create_error_text(dos_path, created.dos_error, created.os_error);
}

struct Outputs {
  Output store;  // the text store
  Output table;  // the help table
  Output index;  // the index file
};

// The three temporaries, each where opening its target for writing would
// have failed: a read-only or held help table stops the build here, before
// anything is written. "" or the failure.
std::string create_outputs(Outputs& out, const BuildInput& input, const platform::RunLocks& locks) {
  const platform::Leftovers in_library = leftovers_under(locks.state() == platform::LibraryLock::State::kHeld);
  std::string failure = create_output(out.store, common::text_store_path(input.library), in_library);
  if (failure.empty()) failure = create_output(out.table, common::help_table_path(input.library), in_library);
  if (failure.empty()) {
    failure = create_output(out.index, common::index_path(input.application), leftovers_under(locks.index_dir_held()));
  }
  return failure;
}

// The text store's and the index file's temporaries compiled and written
// through; "" or the failure. `given_up` when input.compiled said so.
std::string compile_source(const BuildInput& input, Outputs& out, LibraryBuild& result, bool& given_up) {
  const stage1::CompileResult compiled =
      stage1::compile(*input.source, out.store.file->writer(), out.index.file->writer(), input.records);
  result.compiled = true;
  given_up = input.compiled && !input.compiled(compiled);
  if (given_up) return "";
  if (compiled.refusal != stage1::Refusal::kNone) {
    return "line " + std::to_string(compiled.refusal_line) + ": " +
           std::string(stage1::refusal_reason(compiled.refusal));
  }
  result.records = compiled.records;
  if (!out.store.file->finish()) return shown_path(out.store.path) + ": write error";
  if (!out.index.file->finish()) return shown_path(out.index.path) + ": write error";
  return "";
}

// The help table's temporary, imported from the index file's temporary and
// written through; "" or the failure. The temporary is closed first, so
// that the table's own open holds the only descriptor. The structure table
// is the sequence's own: it erases it, after a failure too; a signal
// removes it with the temporaries. A failure can also leave one that the
// sequence never had (its create failed after the file was made, at its
// lock or its cut): under the library lock nothing but a run of this
// library uses that name, so whatever stands there then goes too.
std::string build_table(Outputs& out, const BuildInput& input, const platform::RunLocks& locks) {
  if (!out.table.file->finish()) return shown_path(out.table.path) + ": write error";
  platform::OpenResult index = platform::open_file(out.index.file->temp_path(), platform::OpenMode::kRead);
  if (!index.file.is_open()) return shown_path(out.index.path) + ": " + open_error_text(index.dos_error);
  const std::string structure_path = common::structure_table_path(input.library);
  const std::string structure_file = platform::resolve(stage2::table_file_name(structure_path));
  platform::add_temporary(structure_file);
  const stage2::BuildResult built = stage2::build_help_table_unprompted(std::move(index.file), out.index.path,
                                                                        {structure_path, out.table.file->temp_path()});
  if (!built.ok && locks.state() == platform::LibraryLock::State::kHeld) {
    static_cast<void>(platform::erase_created_file(structure_file));
  }
  platform::drop_temporary(structure_file);
  return built.ok ? "" : shown_path(out.table.path) + ": " + built.failure;
}

// Puts the outputs in place in the order of the journal: the index file
// first, which says that the library is unfinished until it goes; then the
// text store; then the help table; each name written through to the disk
// before the next step, wherever the directories lie. Then the index file
// is erased. A failure before the help table is in place puts back what
// went in, in the reverse order (so that an index file stands whenever the
// text store and the help table may not belong together): the library is
// the previous one, its index file too when one was there. Signals are
// held back meanwhile, so that none cuts this in half; SIGKILL and a power
// cut leave one of the states above.
std::string commit_outputs(Outputs& out) {
  const platform::SignalsHeld held;
  Output* const order[] = {&out.index, &out.store, &out.table};
  for (Output* o : order) o->file->keep_previous();
  std::string failure;
  std::size_t in_place = 0;
  for (; in_place < std::size(order) && failure.empty(); ++in_place) {
    Output& o = *order[in_place];
    if (!o.file->commit() || !o.file->sync_name()) failure = shown_path(o.path) + ": cannot be put in place";
  }
  if (!failure.empty()) {
    while (in_place > 0) order[--in_place]->file->restore_previous();
  } else {
    const std::string index_dir = platform::host_dir(platform::resolve(out.index.path));
    if (platform::erase_file(out.index.path) != 0) {
      failure =
          shown_path(out.index.path) + ": cannot be erased; the new library counts as unfinished until it is gone";
    } else {
      // Should the disk refuse it, a power cut may bring the index file
      // back beside the whole new library: a library that the next build
      // finishes as it stands, so the build still succeeded.
      static_cast<void>(platform::sync_directory(index_dir));
    }
  }
  for (Output* o : order) o->file->drop_previous();
  return failure;
}

}  // namespace

std::string shown_path(std::string_view dos_path) { return platform::to_host(dos_path); }

LibraryBuild build_library(const BuildInput& input) {
  platform::LibraryLock::Wait wait;
  wait.on_wait = input.on_wait;
  wait.stop = input.stop_waiting;
  const std::string index_path = common::index_path(input.application);
  const platform::RunLocks locks = platform::RunLocks::take(platform::dos_directory(index_path), input.library, wait);
  if (locks.state() == platform::LibraryLock::State::kNoDirectory) {
    return failed(shown_path(input.library) +
                  ": the help library directory does not exist (create it, or name another with --library or TVL_L)");
  }
  if (locks.state() == platform::LibraryLock::State::kStopped) return LibraryBuild{};
  Outputs out;
  LibraryBuild result;
  std::string failure = create_outputs(out, input, locks);
  bool given_up = false;
  if (failure.empty()) failure = compile_source(input, out, result, given_up);
  if (given_up) {
    // The temporaries go with `out`; nothing else has changed.
    LibraryBuild none;
    none.compiled = true;
    return none;
  }
  if (failure.empty()) failure = build_table(out, input, locks);
  if (failure.empty()) failure = commit_outputs(out);
  if (!failure.empty()) return failed(failure);
  result.built = true;
  return result;
}

}  // namespace tool
