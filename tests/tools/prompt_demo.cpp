// prompt_demo.cpp - drives stage two's failure prompts on the real console
// (terminal or stream face), for the terminal and stream tests.
//   prompt_demo retry [subject]  open error (code 3); Y writes "repeated" on
//                                 the next line and ends with status 0
//   prompt_demo continue         "mark" at row 10, column 5, then the Continue
//                                 prompt; "+yes" or "+no" at the cursor; status 0
//   prompt_demo internal         fatal stop "internal error 16"; status 1
//   prompt_demo memory           the start-up memory check failing
#include <memory>
#include <string>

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

int run(const std::string& scenario, const std::string& subject) {
  std::unique_ptr<platform::Console> console = platform::open_console();
  stage2::Prompts prompts(*console, [] { return true; });
  try {
    if (scenario == "retry") run_retry(*console, prompts, subject);
    if (scenario == "continue") run_continue(*console, prompts);
    if (scenario == "internal") prompts.report(FailureClass::kInternalError, {});
    if (scenario == "memory") stage2::startup_memory_check(*console, [] { return false; });
  } catch (const stage2::ProgramExit& end) {
    return end.status;
  }
  return 2;  // an unknown scenario
}

}  // namespace

int main(int argc, char** argv) {
  platform::install_signal_handlers();
  const std::string scenario = argc > 1 ? argv[1] : "";
  const std::string subject = argc > 2 ? argv[2] : "SHOP\\temporar.DBF";
  return run(scenario, subject);
}
