// driver.h - TAVRELH2, the main procedure of stage two: checks the call,
// works out the help library directory, builds the help table through the
// structure table, imports the index file, erases the temporary files and
// writes the closing message. Its steps test no result: every failure goes
// to the failure dispatch, which repeats, skips or ends the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "stage2/failures.h"
#include "stage2/tables.h"

namespace stage2 {

// The call is accepted: its application name is one (common/application_name.h).
bool call_accepted(const std::vector<std::string>& args);

// Writes a message at the cursor: a line end, then the items with one blank
// between them. The keyboard is looked at first.
void write_message(platform::Console& console, Failures& failures, const std::vector<std::string_view>& items);

// Stage two, from the start-up memory check to the quit step, with the
// failure prompts on `console` and the table services wired together;
// returns the exit status. `args` are the command-line arguments without
// the program name; `library` is the help library directory
// (common::library_directory), used only when the call is accepted. After
// an end with status 1, `reason` (when given) receives why: the last
// failure as row 0 showed it without its question, followed by its cause
// in words where row 0 gave only a number ("...(3): path not found"),
// "ended by a signal", or "" when there was neither.
int run(const std::vector<std::string>& args, const std::string& library, platform::Console& console,
        std::string* reason = nullptr);

}  // namespace stage2
