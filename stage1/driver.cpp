// driver.cpp - the stage-one driver. Outputs are written under temporary
// names and renamed into place only when both are complete, so a failed run
// keeps the previous text store and index file.
#include "stage1/driver.h"

#include <memory>
#include <new>

#include "common/application_name.h"
#include "common/banner.h"
#include "common/library_files.h"
#include "common/program_help.h"
#include "platform/console_text.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/library_lock.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/replace_file.h"
#include "platform/signals.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage1/warnings.h"

namespace stage1 {

namespace {

constexpr int kFailure = 1;
constexpr std::string_view kStageTwo = "tavrelh2";

void show_banner() {
  std::string text = "\n";
  text += common::kTitleLine;
  text += "\n";
  text += common::kSecondLine;
  text += "\n";
  platform::write_stdout(text);
}

constexpr std::string_view kHelp =
    "Usage: tavrelh1 APPLICATION\n"
    "Compiles the help source APPLICATION.hlp into a help library, then starts\n"
    "tavrelh2, which builds its help table. APPLICATION has no extension; it may\n"
    "carry directories (apps/SHOP).\n"
    "\n"
    "Files:\n"
    "  APPLICATION.hlp       the help source (read)\n"
    "  APPLICATION.hl2       the index file for tavrelh2 (erased by it)\n"
    "  LIBRARY/helptext.txt  the text store\n"
    "  LIBRARY/helptext.dbf  the help table (written by tavrelh2)\n"
    "LIBRARY is TVL_L when it holds more than blanks, else APPLICATION; the\n"
    "directory must exist.\n"
    "\n"
    "Exit status: 0 when the help library was built, 1 for every failure.\n"
#ifdef _WIN32
    // Windows has no man: the pages come as text in man\ beside the programs.
    "More in man\\tavrelh1.txt and WINDOWS.txt beside tavrelh1.exe; tavrelh build\n"
    "does the same in one step.\n";
#else
    "More in man tavrelh1; tavrelh build does the same in one step.\n";
#endif

int usage_failure() {
  platform::write_stdout("\nUsage: tavrelh1 <filename>\n<filename> should not contain the extension.\n\n");
  return kFailure;
}

int file_failure(std::string_view what, const std::string& path) {
  std::string text = "\n";
  text.append(what).append(" error on file '").append(path).append("'\n\n");
  platform::write_stderr(text);
  return kFailure;
}

// The text store's open error, and after it the reason when it is the
// missing library directory (a first run before its mkdir).
int store_open_failure(const Paths& paths, const std::string& library, const platform::RunLocks& lock) {
  file_failure("open", paths.store);
  if (lock.state() == platform::LibraryLock::State::kNoDirectory) {
    platform::write_stderr("\nthe help library directory '" + library +
                           "' does not exist: create it, or name another in TVL_L\n");
  }
  return kFailure;
}

int refusal_failure(const CompileResult& result, const std::string& source_path) {
  platform::write_stderr("\nerror in file '" + source_path + "' line " + std::to_string(result.refusal_line) + ": " +
                         std::string(refusal_reason(result.refusal)) + "\n\n");
  return kFailure;
}

void unfinished_warning(const CompileResult& result, const std::string& source_path) {
  platform::write_stderr("\nwarning: file '" + source_path + "' ends inside the help record whose key is on line " +
                         std::to_string(result.unfinished_key_line) + "; the record was finished there\n");
}

// Under a lock, every temporary beside an output is one that an ended run
// left; without one, only those of runs that no longer run are.
platform::Leftovers leftovers_under(bool locked) {
  return locked ? platform::Leftovers::kAll : platform::Leftovers::kOfEndedRuns;
}

std::unique_ptr<platform::ReplacementFile> open_output(
    const std::string& path, platform::Leftovers leftovers = platform::Leftovers::kOfEndedRuns) {
  if (path.size() > kMaxPathLen) return nullptr;
  return platform::ReplacementFile::create(path, leftovers).file;
}

// One run at a time on a help library: the lock on its directory, and on
// the index file's directory first when that is another one, taken before
// anything is created there and handed on to stage two. A run that finds
// either held says so once and waits; a signal that ends stage one ends
// the wait too. A directory that is not there is not locked: the text
// store's open failure follows as before.
platform::RunLocks lock_library(const std::string& library, const Paths& paths) {
  if (paths.store.size() > kMaxPathLen) return {};
  platform::LibraryLock::Wait wait;
  wait.on_wait = [&library] {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a
    // literal joined to a temporary string in optimised builds.
    std::string line = "\n";
    line += common::lock_wait_message(library);
    line += '\n';
    platform::write_stderr(line);
  };
  return platform::RunLocks::take(platform::dos_directory(paths.index), library, wait);
}

// Renames both finished outputs into place, the index file first, each
// name written through to the disk before the next step; 0 or the failure
// status.
int put_in_place(const Paths& paths, platform::ReplacementFile& store, platform::ReplacementFile& index) {
  if (!index.commit() || !index.sync_name()) return file_failure("write", paths.index);
  if (!store.commit() || !store.sync_name()) return file_failure("write", paths.store);
  return 0;
}

// Closes both outputs and puts them in place; 0 or the failure status.
int finish_outputs(const Paths& paths, platform::ReplacementFile& store, platform::ReplacementFile& index) {
  if (!store.finish()) return file_failure("write", paths.store);
  if (!index.finish()) return file_failure("write", paths.index);
  // The index file goes in first: a run ended between the two renames (by
  // SIGKILL, which nothing holds back) leaves the new index file, which
  // says that the stages are to run again, rather than a new text store
  // beside the previous help table with nothing to say so. A power cut
  // keeps that order too: both temporaries are on the disk before the
  // renames (finish writes them through), and the index file's new name is
  // written through before the text store is renamed, wherever the two
  // directories lie. Should
  // either fail to go in place, the previous outputs go back, so that both
  // stay as they were. No other signal cuts this in half.
  const platform::SignalsHeld held;
  index.keep_previous();
  store.keep_previous();
  const int status = put_in_place(paths, store, index);
  if (status != 0) {
    store.restore_previous();
    index.restore_previous();
  }
  store.drop_previous();
  index.drop_previous();
  return status;
}

int compile_and_hand_over(const std::string& application, const std::string& library, const Paths& paths) {
  platform::OpenResult source;
  if (paths.source.size() <= kMaxPathLen) source = platform::open_file(paths.source, platform::OpenMode::kRead);
  if (!source.file.is_open()) return file_failure("open", paths.source);
  platform::RunLocks lock = lock_library(library, paths);
  const auto store = open_output(paths.store, leftovers_under(lock.state() == platform::LibraryLock::State::kHeld));
  if (!store) return store_open_failure(paths, library, lock);
  const auto index = open_output(paths.index, leftovers_under(lock.index_dir_held()));
  if (!index) return file_failure("open", paths.index);

  platform::write_stderr("\nCreating Help Texts for Application " + application + "\n");
  platform::TextReader reader(std::move(source.file));
  // Keys and windows that the help table cannot hold are warned about as
  // their records are compiled.
  platform::StderrWriter warning_text;
  RecordWarnings warnings(paths.source, [&warning_text](std::string_view text) { warning_text.write(text); });
  const CompileResult result = compile(reader, store->writer(), index->writer(), &warnings);
  reader.close();
  // A help source that could not be read to its end gives no outputs.
  if (reader.error() != 0) return file_failure("read", paths.source);
  if (result.refusal != Refusal::kNone) return refusal_failure(result, paths.source);
  if (result.unfinished) unfinished_warning(result, paths.source);
  if (const int status = finish_outputs(paths, *store, *index); status != 0) return status;

  lock.hand_on();
  platform::replace_process(kStageTwo, {std::string(kStageTwo), application});
  platform::write_stderr("\n*** Fatal ERROR : Can't execute tavrelh2.exe!\n");
  return kFailure;
}

}  // namespace

Paths build_paths(std::string_view application, std::string_view library) {
  return Paths{common::source_path(application), common::text_store_path(library), common::index_path(application)};
}

int run(const std::vector<std::string>& args) {
  // Neither answer touches a file or TVL_L.
  if (const auto answer = common::help_or_version(args, "tavrelh1", kHelp)) {
    platform::write_stdout(*answer);
    return 0;
  }
  show_banner();
  if (args.size() != 1) return usage_failure();
  const std::string& application = args[0];
  if (!common::application_name_accepted(application)) return usage_failure();
  try {
    const std::string library = common::library_directory(application, platform::env_value);
    return compile_and_hand_over(application, library, build_paths(application, library));
  } catch (const std::bad_alloc&) {
    // Out of memory is a failure like any other: the outputs' temporaries
    // went as the stack unwound, the previous outputs stay.
    platform::write_stderr("\nout of memory\n\n");
    return kFailure;
  }
}

}  // namespace stage1
