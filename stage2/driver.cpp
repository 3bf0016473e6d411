// driver.cpp - the steps of TAVRELH2 in their fixed order. Paths are built by
// plain concatenation, with backslashes, and shown exactly as built.
#include "stage2/driver.h"

#include <new>
#include <string>

#include "common/application_name.h"
#include "common/banner.h"
#include "common/library_files.h"
#include "platform/file.h"
#include "platform/library_lock.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "stage2/import.h"
#include "stage2/prompts.h"
#include "stage2/table_build.h"

namespace stage2 {

namespace {

void write_refusal(platform::Console& console, Failures& failures) {
  write_message(console, failures, {common::kTitleLine});
  write_message(console, failures, {common::kSecondLine});
  write_message(console, failures, {});
  write_message(console, failures, {"This program should be called only by tavrelh1.exe."});
  write_message(console, failures, {});
}

}  // namespace

bool call_accepted(const std::vector<std::string>& args) {
  return !args.empty() && common::application_name_accepted(args[0]);
}

void write_message(platform::Console& console, Failures& failures, const std::vector<std::string_view>& items) {
  failures.check_keys();
  std::string text = "\r\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += items[i];
  }
  console.write(text);
}

namespace {

// Why a run that ended with status 1 was not finished: the signal that
// ended it, or its last failure as row 0 showed it.
std::string failure_reason(const Prompts& prompts) {
  return platform::termination_requested() ? std::string(kSignalEndText) : prompts.last_failure_with_cause();
}

// One run at a time per help library: the lock on its directory, and on
// the index file's directory first when that is another one, handed on by
// stage one or else taken here, before the index file is opened. A run that
// finds either held says so once and waits; SIGTERM and SIGHUP end the
// wait through the quit step, with nothing changed. A directory that is not
// there is not locked: the open steps meet it as before.
platform::RunLocks lock_library(const std::string& path, const std::string& index_file, platform::Console& console,
                                Failures& failures) {
  platform::LibraryLock::Wait wait;
  wait.on_wait = [&] { console.write("\r\n" + common::lock_wait_message(path) + "\r\n"); };
  wait.stop = platform::termination_requested;
  platform::RunLocks lock = platform::RunLocks::take(platform::dos_directory(index_file), path, wait);
  if (lock.state() == platform::LibraryLock::State::kStopped) failures.check_signals();
  return lock;
}

// The procedure up to its end (the help table still open); the caller then
// runs the quit step. `lock` receives the library lock, which the caller
// holds until the tables are closed.
void run_procedure(const std::vector<std::string>& args, const std::string& path, platform::Console& console,
                   Tables& tables, Failures& failures, platform::RunLocks& lock) {
  // Steps 1 and 2: the application name, and the refusal of a call without
  // one or with one that the name rule refuses.
  if (!call_accepted(args)) {
    write_refusal(console, failures);
    return;
  }
  const std::string& commline = args[0];
  const std::string index_file = common::index_path(commline);

  lock = lock_library(path, index_file, console, failures);
  // The index file must be there before anything is created or erased. It
  // stays open for the import, so what was checked is what is imported.
  platform::File index = open_index_file(failures, index_file);
  // Steps 4 to 11. The index file outlives every incomplete help table: it
  // is erased (step 12) only once the help table on disk holds every record.
  if (build_help_table(tables, {common::structure_table_path(path), common::help_table_path(path)}, std::move(index),
                       index_file)) {
    platform::erase_file(index_file);
  }
  write_message(console, failures,  // step 13
                {"Help Texts for Application ", commline, " have been created"});
  write_message(console, failures, {});
  failures.finished = true;
}

}  // namespace

int run(const std::vector<std::string>& args, const std::string& library, platform::Console& console,
        std::string* reason) {
  // Declared first, so that it goes last: the lock is held until the
  // tables are closed.
  platform::RunLocks lock;
  Prompts prompts(console);
  Tables tables(prompts);
  try {
    startup_memory_check(console);
  } catch (const ProgramExit& end) {
    if (reason != nullptr) *reason = failure_reason(prompts);
    return end.status;
  }
  try {
    try {
      run_procedure(args, library, console, tables, prompts, lock);
    } catch (const std::bad_alloc&) {
      prompts.report(FailureClass::kOutOfMemory, failure_report(FailureClass::kOutOfMemory));
    }
  } catch (const QuitRequest&) {
    // A failure ended the run; the quit step follows as after the last step.
  }
  const int status = prompts.quit_step([&tables] { return tables.close_all(); });
  if (reason != nullptr && status != 0) {
    *reason = failure_reason(prompts);
  }
  return status;
}

}  // namespace stage2
