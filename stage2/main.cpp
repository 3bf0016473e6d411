// main.cpp - tavrelh2: the standard descriptors, the signals and the console
// of the process, then stage2::run (driver.h), which wires the rest.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "stage2/driver.h"

int main(int argc, char** argv) {
  platform::ensure_standard_descriptors();
  platform::install_stage_two_signals();
  std::unique_ptr<platform::Console> console = platform::open_console();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // TVL_L is read only for a call that is not refused.
  const std::optional<std::string> tvl_l =
      stage2::call_accepted(args) ? platform::env_value("TVL_L") : std::nullopt;
  return stage2::run(args, tvl_l, *console);
}
