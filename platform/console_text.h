// console_text.h - messages to standard output and standard error, written
// out whole at the moment they are issued, with every line end as CR LF
// (the system's line end on the console too).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Write errors on the console are not reported: there is nowhere to report
// them.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Standard error for a run of messages (a warning for each record of a help
// source): each is written as write_stderr() writes it, through a buffer
// kept from one message to the next.
class StderrWriter {
 public:
  void write(std::string_view text);

 private:
  std::string bytes_;
};

}  // namespace platform
