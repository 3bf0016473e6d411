// prompts.h - the failure handling of stage two on a console: the one
// failure dispatch, the message line and the Retry prompt of OPEN_ERROR, the
// message-and-end handler DB_ERROR, the Continue prompt (fatal stops, the
// disk-full prompt, the pause prompt of Alt-C), the Ctrl-S hold, the quit
// step, and the start-up memory check.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "stage2/failures.h"

namespace stage2 {

class Prompts : public Failures {
 public:
  explicit Prompts(platform::Console& console) : console_(console) {}

  // An empty report.info takes the class's INFO text.
  Answer report(FailureClass cls, const FailureReport& report) override;
  void disk_full() override;
  void check_keys() override;
  void check_signals() override;
  [[noreturn]] void quit() override;

  // The quit step, once quit() has ended the run (or the run has come to
  // its end): runs `close_all`, the program-end closing of the tables, which
  // returns false when a write failed while closing. A failure met while
  // closing ends that closing without a word and the closing is tried again,
  // at most four times in all. Returns the exit status.
  int quit_step(const std::function<bool()>& close_all);

  // The Continue prompt with `text`: true for Y, y, T or t. Row 0 is blank
  // and the cursor back where it was when it returns.
  bool continue_prompt(std::string_view text, const std::string& name = std::string(kProcedureName), int line = 0);

  // The text of the last failure as row 0 showed it, without its question;
  // "" when none was shown.
  const std::string& last_failure() const { return last_failure_; }
  // The same, followed by ": " and its cause in words where row 0 gave the
  // cause only as a number (an open error's code, internal error 16).
  std::string last_failure_with_cause() const;

 private:
  bool open_error(const FailureReport& report);
  [[noreturn]] void db_error(const FailureReport& report);
  [[noreturn]] void end_run();
  [[noreturn]] void fatal_stop(const std::string& name, int line, std::string_view text, const std::string& cause = {});
  // The message line: "Proc NAME line N, " and the failure's words.
  void message_line(const FailureReport& report, std::string_view words);
  platform::Key prompt_key();
  bool handle_waiting_keys();
  void act_on(platform::Key key);
  void hold();
  void pause();
  void blank_top_row();

  platform::Console& console_;
  bool handling_ = false;  // the failure-being-handled flag
  bool quitting_ = false;  // the quit step has been entered
  std::string last_failure_;
  std::string last_cause_;  // the words for last_failure_'s number, or ""
};

// Takes the working memory that stage two needs. When it is not there,
// writes "Not enough memory" and CR LF at the cursor and throws
// ProgramExit{1}. `have_memory` stands in for the allocation in tests.
void startup_memory_check(platform::Console& console, const std::function<bool()>& have_memory = {});

}  // namespace stage2
