// console_text.h - messages to standard output and standard error, written
// out whole at the moment they are issued, with every line end as CR LF
// (the system's line end on the console too).
#pragma once

#include <string_view>

namespace platform {

// Write errors on the console are not reported: there is nowhere to report
// them.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

}  // namespace platform
