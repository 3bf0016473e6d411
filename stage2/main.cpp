// main.cpp - tavrelh2: the standard descriptors, the signals and the console
// of the process, then stage2::run (driver.h), which wires the rest.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/library_files.h"
#include "common/program_help.h"
#include "platform/console.h"
#include "platform/console_text.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "stage2/driver.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: tavrelh2 APPLICATION\n"
    "Builds the help table of a help library from the index file that tavrelh1\n"
    "wrote, then erases the index file. tavrelh1 starts it; run it on its own\n"
    "only to finish a run that stopped in this stage.\n"
    "\n"
    "Files:\n"
    "  APPLICATION.hl2       the index file (read, then erased)\n"
    "  LIBRARY/helptext.dbf  the help table\n"
    "LIBRARY is TVL_L when it holds more than blanks, else APPLICATION.\n"
    "\n"
    "Failures are shown on the top row of the terminal with \"Retry? (Y/N)\" or\n"
    "\"Continue?\"; without a terminal as lines on standard output, and an ended\n"
    "standard input answers N / no.\n"
    "\n"
    "Exit status: 0 when the help table was built, 1 for every failure.\n"
#ifdef _WIN32
    // Windows has no man: the pages come as text in man\ beside the programs.
    "More in man\\tavrelh2.txt and WINDOWS.txt beside tavrelh2.exe.\n";
#else
    "More in man tavrelh2.\n";
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Neither answer touches a file, TVL_L or the console.
  if (const auto answer = common::help_or_version(args, "tavrelh2", kHelp)) {
    platform::write_stdout(*answer);
    return 0;
  }
  platform::ensure_standard_descriptors();
  platform::install_stage_two_signals();
  std::unique_ptr<platform::Console> console = platform::open_console();
  // TVL_L is read only for a call that is not refused.
  const bool accepted = stage2::call_accepted(args);
  const std::string library = accepted ? common::library_directory(args[0], platform::env_value) : std::string();
  std::string reason;
  const int status = stage2::run(args, library, *console, &reason);
  // A terminal keeps nothing of row 0: once it is restored, the reason goes
  // below the text flow, where it stays. The stream face has written its
  // failure lines already.
  if (status != 0 && accepted && console->is_terminal() && !reason.empty()) {
    console.reset();
    platform::write_stderr("\ntavrelh2: help library '" + library + "' not built: " + reason + "\n");
  }
  return status;
}
