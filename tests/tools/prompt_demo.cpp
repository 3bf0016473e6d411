// prompt_demo.cpp - drives stage two's failure prompts on the real console
// (terminal or stream face), for the terminal and stream tests.
//   prompt_demo retry [subject]  open error (code 3); Y writes "repeated" on
//                                 the next line and ends with status 0
//   prompt_demo continue         "mark" at row 10, column 5, then the Continue
//                                 prompt; "+yes" or "+no" at the cursor; status 0
//   prompt_demo continue-first   the Continue prompt before anything else, then
//                                 "+yes" or "+no" at the cursor and a wait for
//                                 one more key; status 0
//   prompt_demo internal         fatal stop "internal error 16"; status 1
//   prompt_demo memory           the start-up memory check failing
// With "--status FILE" first, the status goes to FILE once the console is
// closed, and the program stays (up to a minute) so that a terminal test
// reads the screen as the run left it.
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/signals.h"
#include "stage2/prompts.h"

namespace {

using stage2::Answer;
using stage2::FailureClass;
using stage2::FailureReport;

void run_retry(platform::Console& console, stage2::Prompts& prompts, const std::string& subject) {
  FailureReport report;
  report.model = "USE";
  report.subject = subject;
  prompts.dos_error = 3;
  const Answer answer = prompts.report(FailureClass::kOpenError, report);
  console.write(answer == Answer::kRepeat ? "\r\nrepeated" : "\r\nskipped");
  prompts.finished = true;
  prompts.quit();
}

void run_continue(platform::Console& console, stage2::Prompts& prompts) {
  console.move_to(10, 5);
  console.write("mark");
  const bool yes = prompts.continue_prompt("disk full");
  console.write(yes ? "+yes" : "+no");
  prompts.finished = true;
  prompts.quit();
}

void run_continue_first(platform::Console& console, stage2::Prompts& prompts) {
  const bool yes = prompts.continue_prompt("disk full");
  console.write(yes ? "+yes" : "+no");
  console.read_key();
  prompts.finished = true;
  prompts.quit();
}

int run(const std::string& scenario, const std::string& subject) {
  std::unique_ptr<platform::Console> console = platform::open_console();
  stage2::Prompts prompts(*console);
  try {
    if (scenario == "retry") run_retry(*console, prompts, subject);
    if (scenario == "continue") run_continue(*console, prompts);
    if (scenario == "continue-first") run_continue_first(*console, prompts);
    if (scenario == "internal") prompts.report(FailureClass::kInternalError, {});
    if (scenario == "memory") stage2::startup_memory_check(*console, [] { return false; });
  } catch (const stage2::ProgramExit& end) {
    return end.status;
  } catch (const stage2::QuitRequest&) {
    return prompts.quit_step([] { return true; });
  }
  return 2;  // an unknown scenario
}

}  // namespace

int main(int argc, char** argv) {
  platform::install_stage_two_signals();
  int first = 1;
  std::string status_file;
  if (argc > 2 && std::string(argv[1]) == "--status") {
    status_file = argv[2];
    first = 3;
  }
  const std::string scenario = argc > first ? argv[first] : "";
  const std::string subject = argc > first + 1 ? argv[first + 1] : "SHOP\\temporar.DBF";
  const int status = run(scenario, subject);
  if (status_file.empty()) return status;
  std::ofstream(status_file) << status << '\n';
  // The tmux server's end (SIGHUP) now ends the wait.
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return status;
}
