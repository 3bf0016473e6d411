// check_command.cpp - `tavrelh check APP | FILE.hlp`: findings, one a line.
#include "tool/check/checks.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/reading/record_view.h"
#include "tool/check/source_check.h"

namespace tool {

namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";

// "FILE:LINE: message" with its place in bold on a terminal.
std::string finding_line(const std::string& text, bool colour) {
  if (!colour) return text + "\n";
  const std::size_t cut = text.find(": ");
  if (cut == std::string::npos) return text + "\n";
  return std::string(kBold) + text.substr(0, cut + 1) + std::string(kReset) + text.substr(cut + 1) + "\n";
}

int check_library(const CommonOptions& common, const std::string& application, TextDecoder& decoder) {
  std::optional<OpenLibrary> lib = open_library(application, common.library);
  if (!lib) return kExitUsage;
  Output out;
  const bool colour = colour_wanted_on_stdout();
  LibraryChecker checker(*lib, decoder, [&](const LibraryFinding& f) { out << finding_line(format_finding(f), colour); });
  checker.check_table();
  HelpRecord r;
  while (lib->table->next(r)) checker.check_record(r);
  if (lib->table->read_failed() || lib->store->read_failed()) {
    out.flush();
    return fail(shown(lib->paths.table) + ": read error");
  }
  checker.finish();
  return finish_output(out, checker.count() == 0 ? kExitFine : kExitFindings);
}

}  // namespace

int run_check(const CommonOptions& common, const std::string& target) {
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  // An application name holds no dot; a help source's file name does.
  const std::size_t name_at = target.find_last_of('/');
  if (target.find('.', name_at == std::string::npos ? 0 : name_at + 1) == std::string::npos) {
    return check_library(common, target, *decoder);
  }
  Output out;
  const bool colour = colour_wanted_on_stdout();
  const long n = check_source(target, *decoder, [&](const std::string& f) { out << finding_line(f, colour); });
  if (n < 0) return kExitUsage;
  return finish_output(out, n == 0 ? kExitFine : kExitFindings);
}

}  // namespace tool
