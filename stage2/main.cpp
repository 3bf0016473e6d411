// main.cpp - tavrelh2: the memory check, the console, the table services and
// the failure prompts wired together around the driver. Every end passes the
// quit step, which throws ProgramExit with the exit status.
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "stage2/driver.h"
#include "stage2/prompts.h"
#include "stage2/tables.h"

int main(int argc, char** argv) {
  platform::ensure_standard_descriptors();
  platform::install_stage_two_signals();
  std::unique_ptr<platform::Console> console = platform::open_console();
  stage2::Tables* tables = nullptr;
  stage2::Prompts prompts(*console, [&tables] { return tables == nullptr || tables->close_all(); });
  try {
    stage2::startup_memory_check(*console);
    stage2::Tables workspace(prompts);
    tables = &workspace;
    try {
      const std::vector<std::string> args(argv + 1, argv + argc);
      // TVL_L is read only for a call that is not refused.
      const std::optional<std::string> tvl_l =
          stage2::call_accepted(args) ? platform::env_value("TVL_L") : std::nullopt;
      stage2::run_driver(args, tvl_l, *console, workspace, prompts);
    } catch (const std::bad_alloc&) {
      prompts.report(stage2::FailureClass::kOutOfMemory, stage2::FailureReport{});
    }
    prompts.quit();
  } catch (const stage2::ProgramExit& end) {
    return end.status;
  }
}
