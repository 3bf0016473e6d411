// failures.h - what the table services and the driver of stage two need from
// the failure handling: one dispatch for every failing operation, the
// disk-full prompt, the keyboard check, the quit step, and the program-wide
// NETERR()/DOSERROR() state, and the reports of each failure class.
// prompts.{h,cpp} implement the dispatch on a console; tests may supply
// their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stage2 {

// The procedure name that every failure report of stage two shows.
constexpr std::string_view kProcedureName = "TAVRELH2";

// The answer to a failing operation that the dispatch returns. Ending the
// program is not an answer: the dispatch then never returns.
enum class Answer { kRepeat, kSkip };

enum class FailureClass {
  kOpenError,        // "open error", handled by OPEN_ERROR
  kNoTable,          // "database required", handled by DB_ERROR
  kNumericOverflow,  // "field numeric overflow", handled by DB_ERROR
  kInternalError,    // "internal error " 16 (no table to import into), fatal stop
  kOutOfMemory,      // "out of memory", fatal stop
  kReadError,        // "read error" and the file name, fatal stop: a read
                     // that failed is never taken as data
};

// The failure report that a handler receives.
struct FailureReport {
  std::string name{kProcedureName};    // NAME: the procedure that was running
  int line = 0;                        // LINE: line within it
  std::string info;                    // INFO: the failure class's text
  std::string model;                   // MODEL: "USE" for a table open by name
  std::optional<std::string> subject;  // _1: the file name of a table open
  // Why, in words, where INFO gives the failure only as a number
  // ("internal error 16"): for the line that a run on a terminal leaves
  // when it ends, never for row 0. "" when there are none.
  std::string cause;
};

// ---- The failure texts ----
// Every text of a failure of stage two is spelled in failures.cpp alone:
// the failure classes' INFO texts (info_text) and the texts below. Row 0
// shows them after "Proc NAME line N, " or "proc NAME, ", the reason that a
// run on a terminal leaves repeats them, and tavrelh build reports them as
// they are (stage2/table_build.h), so that a failure reads alike in both.

// The INFO text of a failure class.
std::string info_text(FailureClass cls);

// A failure's words as row 0 shows them after "Proc NAME line N, ": its
// INFO text (report.info, the class's when that is empty) and, for an open
// error, the file and the DOS code, "open error SHOP\temporar.DBF (3)".
std::string failure_words(FailureClass cls, const FailureReport& report, int dos_error);

// What a DOS error code of a failed open means, "path not found" for 3;
// "" for a code without words of its own.
std::string_view dos_error_words(int dos_error);

// Why a table opened by name is not there to work on: the open was refused
// (access denied) or the file holds no valid table.
enum class TableRefusal { kReadOnly, kDirectory, kAccessDenied, kNotATable };
// The words for it, naming the file: "SHOP\helptext.dbf is read-only".
std::string table_refusal_words(std::string_view file, TableRefusal why);

// The Continue prompt of a record write that stored fewer bytes than asked.
extern const std::string_view kDiskFullText;
// The fatal stop of a failure met while another one is being handled.
extern const std::string_view kMultipleErrorsText;
// Why a run that SIGTERM or SIGHUP ended was not finished.
extern const std::string_view kSignalEndText;
// The start-up memory check's message.
extern const std::string_view kNotEnoughMemoryText;

// The report of a failure of this class: INFO its text, line 0.
FailureReport failure_report(FailureClass cls);
// "open error" for a file opened by name (MODEL "USE", _1 the file).
FailureReport open_error_report(std::string_view file);
// "read error" followed by a blank and the file.
FailureReport read_error_report(std::string_view file);

// Thrown by the start-up memory check to end the program before anything
// else: main() returns `status`.
struct ProgramExit {
  int status;
};

// Thrown by quit() to end the run: it unwinds to the run's owner, which
// then runs the quit step with the program-end closing of its tables
// (Prompts::quit_step). Nothing catches it on the way, so every end passes
// through the quit step.
struct QuitRequest {};

class Failures {
 public:
  virtual ~Failures() = default;

  // Hands a failure to its handler. Returns kRepeat or kSkip, or ends the
  // run through quit().
  virtual Answer report(FailureClass cls, const FailureReport& report) = 0;

  // A record write stored fewer bytes than asked: the Continue prompt with
  // the text "disk full". Returns when the run goes on (the short write is
  // not repeated); any other answer ends the program through quit(). Once
  // the quit step has been entered there is no prompt: quit() again.
  virtual void disk_full() = 0;

  // Looks at the keyboard for Alt-C and Ctrl-S (the pause prompt, the hold),
  // and ends the program like check_signals() does.
  virtual void check_keys() = 0;

  // Ends the program through quit() when SIGTERM or SIGHUP has arrived.
  // Cheap: the import calls it once per record.
  virtual void check_signals() = 0;

  // Ends the run: throws, so that the run's owner closes every open table
  // (the quit step) and exits. The status is 0 only when `finished` is set
  // and that closing met no failed write; 1 for every other end.
  [[noreturn]] virtual void quit() = 0;

  // Set by the driver once the closing message has been written.
  bool finished = false;

  // DOSERROR(): the OS error code of the last failed open or create, 0 after
  // a successful one. NETERR(): the last table open by name was refused with
  // access denied.
  int dos_error = 0;
  bool net_error = false;
};

}  // namespace stage2
