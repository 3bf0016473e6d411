// prompts.cpp - the failure handling of stage two: every failing operation
// comes to report() (or disk_full()), whose handlers show their texts on
// row 0 of the console and answer repeat or skip, or end the run through
// quit(). See prompts.h for the pieces.
#include "stage2/prompts.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>

#include "platform/signals.h"

namespace stage2 {

namespace {

using platform::Key;
using platform::KeyKind;

constexpr int kRetryColumn = 65;
constexpr int kContinueColumn = 61;
constexpr std::string_view kRetryQuestion = "Retry? (Y/N)";
constexpr std::string_view kContinueQuestion = "  Continue? ";

// The closing is tried at most this often: a failure that ends one try
// starts the next.
constexpr int kClosingTries = 4;

constexpr std::size_t kWorkingMemoryBytes = std::size_t{256} * 1024;

bool is_yes(const Key& key) { return key.is('Y') || key.is('y') || key.is('T') || key.is('t'); }

bool is_special(const Key& key) { return key.kind == KeyKind::kAltC || key.kind == KeyKind::kCtrlS; }

}  // namespace

// ---- The failure dispatch ----

Answer Prompts::report(FailureClass cls, const FailureReport& in) {
  if (quitting_) end_run();
  if (handling_) fatal_stop(in.name, in.line, kMultipleErrorsText);
  handling_ = true;
  FailureReport report = in;
  if (report.info.empty()) report.info = info_text(cls);
  Answer answer = Answer::kSkip;
  switch (cls) {
    case FailureClass::kOpenError:
      answer = open_error(report) ? Answer::kRepeat : Answer::kSkip;
      break;
    case FailureClass::kNoTable:
    case FailureClass::kNumericOverflow:
      db_error(report);
    case FailureClass::kInternalError:
    case FailureClass::kOutOfMemory:
    case FailureClass::kReadError:
      fatal_stop(report.name, report.line, report.info, report.cause);
  }
  handling_ = false;
  return answer;
}

void Prompts::disk_full() {
  if (quitting_) end_run();
  if (handling_) fatal_stop(std::string(kProcedureName), 0, kMultipleErrorsText);
  handling_ = true;
  const bool go_on = continue_prompt(kDiskFullText);
  if (!go_on) end_run();
  last_failure_.clear();
  handling_ = false;
}

std::string Prompts::last_failure_with_cause() const {
  if (last_cause_.empty()) return last_failure_;
  return last_failure_ + ": " + last_cause_;
}

// ---- The handlers ----

void Prompts::message_line(const FailureReport& report, std::string_view words) {
  blank_top_row();
  std::string text = "Proc " + report.name + " line " + std::to_string(report.line) + ", ";
  text += words;
  console_.write(text);
  last_failure_ = text;
  last_cause_.clear();
}

// OPEN_ERROR: true to repeat the open, false to skip it.
bool Prompts::open_error(const FailureReport& report) {
  if (net_error && report.model == "USE") return false;
  message_line(report, failure_words(FailureClass::kOpenError, report, dos_error));
  last_cause_ = dos_error_words(dos_error);
  console_.move_to(0, kRetryColumn);
  console_.write(kRetryQuestion);
  for (;;) {
    const Key key = prompt_key();
    if (key.is('Y') || key.is('y')) {
      blank_top_row();
      last_failure_.clear();
      last_cause_.clear();
      return true;
    }
    if (key.is('N') || key.is('n') || key.kind == KeyKind::kEnded || key.kind == KeyKind::kSignal) {
      end_run();
    }
  }
}

// DB_ERROR: the message line stays, with the cursor after it.
void Prompts::db_error(const FailureReport& report) {
  message_line(report, report.info);
  end_run();
}

void Prompts::fatal_stop(const std::string& name, int line, std::string_view text, const std::string& cause) {
  continue_prompt(text, name, line);
  last_cause_ = cause;
  end_run();
}

bool Prompts::continue_prompt(std::string_view text, const std::string& name, int line) {
  console_.save_cursor();
  blank_top_row();
  std::string row = "proc " + name;
  if (line != 0) row += " line " + std::to_string(line);
  row += ", ";
  row += text;
  console_.write(row);
  last_failure_ = row;
  last_cause_.clear();
  console_.move_to(0, kContinueColumn);
  console_.write(kContinueQuestion);
  // Any key answers, Alt-C and Ctrl-S included; an ended input or a
  // termination signal answers no.
  const Key key = console_.read_key();
  blank_top_row();
  console_.restore_cursor();
  return is_yes(key);
}

void Prompts::blank_top_row() {
  console_.move_to(0, 0);
  console_.blank_row(0);
}

// ---- Keys that act on a running program ----

void Prompts::check_signals() {
  if (platform::termination_requested()) end_run();
}

void Prompts::check_keys() {
  check_signals();
  handle_waiting_keys();
}

// Alt-C and Ctrl-S among the waiting keys act in the order typed; each drops
// the keys typed ahead of it. The keys after it stay.
bool Prompts::handle_waiting_keys() {
  bool acted = false;
  for (;;) {
    std::deque<Key>& keys = console_.waiting_keys();
    const auto it = std::find_if(keys.begin(), keys.end(), is_special);
    if (it == keys.end()) return acted;
    const Key key = *it;
    keys.erase(keys.begin(), it + 1);
    act_on(key);
    acted = true;
  }
}

void Prompts::act_on(Key key) {
  if (key.kind == KeyKind::kAltC) pause();
  if (key.kind == KeyKind::kCtrlS) hold();
}

// The key that a waiting prompt gets, after Alt-C and Ctrl-S have acted.
Key Prompts::prompt_key() {
  for (;;) {
    handle_waiting_keys();
    const Key key = console_.read_key();
    if (!is_special(key)) return key;
    act_on(key);
  }
}

// Ctrl-S: the run waits for the next key, which is dropped unless it is
// Alt-C.
void Prompts::hold() {
  const Key key = console_.read_key();
  if (key.kind == KeyKind::kSignal) end_run();
  if (key.kind == KeyKind::kAltC) pause();
}

// Alt-C: after a yes the run goes on where it was, and so does the failure
// it was handling: a prompt that still waits keeps its failure as the one
// that ends the run.
void Prompts::pause() {
  std::string failure = last_failure_;
  std::string cause = last_cause_;
  if (!continue_prompt("paused...")) end_run();
  last_failure_ = std::move(failure);
  last_cause_ = std::move(cause);
}

// ---- The end ----

void Prompts::quit() { end_run(); }

void Prompts::end_run() { throw QuitRequest{}; }

int Prompts::quit_step(const std::function<bool()>& close_all) {
  quitting_ = true;
  bool closing_failed = false;
  for (int tries = 1; tries <= kClosingTries; ++tries) {
    try {
      if (!close_all()) closing_failed = true;
      break;
    } catch (const QuitRequest&) {
      // A failure while closing: the closing met a failed write.
      closing_failed = true;
    }
  }
  const bool ok = finished && !closing_failed && !platform::termination_requested();
  return ok ? 0 : 1;
}

void startup_memory_check(platform::Console& console, const std::function<bool()>& have_memory) {
  bool ok = true;
  if (have_memory) {
    ok = have_memory();
  } else {
    const std::unique_ptr<char[]> memory(new (std::nothrow) char[kWorkingMemoryBytes]);
    ok = memory != nullptr;
  }
  if (ok) return;
  std::string text(kNotEnoughMemoryText);
  text += "\r\n";
  console.write(text);
  throw ProgramExit{1};
}

}  // namespace stage2
