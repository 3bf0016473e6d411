// build_command.h - `tavrelh build`: a help library from its help source in
// one step, the bytes those of tavrelh1 and tavrelh2, with the findings of
// check as compilers print them.
#pragma once

#include <optional>
#include <string>

#include "tool/cli/source_options.h"

namespace tool {

struct BuildOptions : SourceOptions {
  std::string target;                  // APP or APP.hlp
  std::optional<std::string> library;  // --library DIR
  bool strict = false;                 // warnings stop the build
  bool watch = false;                  // rebuild on each change
};

// Exit status 0 built, 1 a failure or refusal (warnings too with --strict),
// 2 usage. With --watch it runs until a signal ends the process.
int run_build(const BuildOptions& options);

}  // namespace tool
