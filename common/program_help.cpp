// program_help.cpp - the --help and --version answers of the stages.
#include "common/program_help.h"

#ifndef TAVREL_VERSION
#error "TAVREL_VERSION is set by the build (the project's version)"
#endif

namespace common {

std::string_view version() { return TAVREL_VERSION; }

std::optional<std::string> help_or_version(const std::vector<std::string>& args, std::string_view program,
                                           std::string_view usage) {
  // The count is tested first, so "--help" beside another argument gives nothing and args[0] is
  // never read from an empty list.
  if (args.size() != 1) return std::nullopt;
  // The usage text goes out as given; only the version line gets a line end here.
  if (args[0] == "--help" || args[0] == "-h") return std::string(usage);
  if (args[0] == "--version") return std::string(program) + " " + std::string(version()) + "\n";
  return std::nullopt;
}

}  // namespace common
