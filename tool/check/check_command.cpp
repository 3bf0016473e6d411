// check_command.cpp - `tavrelh check TARGET...`: the findings of help
// sources (a name with a dot, or - for standard input) and help libraries
// (an application name), as gcc lines, JSON or SARIF.
#include <algorithm>

#include "platform/file.h"
#include "tool/check/findings.h"
#include "tool/cli/commands.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/cli/suggest.h"
#include "tool/reading/record_view.h"

namespace tool {

namespace {

constexpr std::string_view kStdinName = "<stdin>";

// The whole of a file, read into memory; false after a message.
bool read_whole(platform::File& file, const std::string& name, std::string& bytes) {
  bool failed = false;
  char buf[1 << 16];
  for (;;) {
    const std::size_t got = file.read_full(buf, sizeof buf, failed);
    bytes.append(buf, got);
    if (failed) {
      message(name + ": read error");
      return false;
    }
    if (got < sizeof buf) return true;
  }
}

// An application name holds no dot in its last component; a help source's
// file name does.
bool is_source_name(const std::string& target) {
  if (target == "-") return true;
  const std::size_t name_at = target.find_last_of("/\\");
  return target.find('.', name_at == std::string::npos ? 0 : name_at + 1) != std::string::npos;
}

class Checker {
 public:
  Checker(const CommonOptions& common, TextDecoder& decoder) : common_(common), decoder_(decoder) {}

  // The findings of one target, appended; false after a message when it
  // cannot be read.
  bool check(const std::string& target, std::vector<Finding>& out) {
    if (!is_source_name(target)) return check_application(target, out);
    std::string bytes;
    std::string name = target;
    if (target == "-") {
      name = std::string(kStdinName);
      if (!read_stdin()) return false;
      bytes = *stdin_bytes_;
    } else {
      std::string error;
      std::optional<platform::File> file = open_for_reading(target, error);
      if (!file) {
        message(target + ": " + error);
        return false;
      }
      if (!read_whole(*file, target, bytes)) return false;
    }
    std::vector<Finding> found = check_source_bytes(bytes, name, decoder_);
    std::move(found.begin(), found.end(), std::back_inserter(out));
    return true;
  }

  bool check_application(const std::string& application, std::vector<Finding>& out) {
    // An unfinished library is a finding here, not a notice.
    std::optional<OpenLibrary> lib = open_library(application, common_.library, UnfinishedNotice::kLeftToCaller);
    if (!lib) return false;
    return check_library(*lib, decoder_, out);
  }

 private:
  // Standard input is read once, whichever "-" asks first.
  bool read_stdin() {
    if (stdin_bytes_) return true;
    platform::File in(0);
    std::string bytes;
    if (!read_whole(in, std::string(kStdinName), bytes)) return false;
    stdin_bytes_ = std::move(bytes);
    return true;
  }

  const CommonOptions& common_;
  TextDecoder& decoder_;
  std::optional<std::string> stdin_bytes_;
};

// The table of codes: "CODE (SEVERITY): TITLE" and the fix indented below
// it, or a JSON array of objects with code, severity, title, fix and
// example.
int list_codes(const std::string& format) {
  Output out;
  if (format == "gcc") {
    for (const FindingCode& c : finding_codes()) {
      out << c.name << " (" << severity_name(c.severity) << "): " << c.title << "\n    " << c.fix << "\n";
    }
  } else {
    out << format_codes_json();
  }
  return finish_output(out, kExitFine);
}

// The code of an --ignore that names none, with the nearest code, as a
// usage message; empty when every one names a code.
std::string unknown_ignored_code(const CheckOptions& options) {
  for (const std::string& code : options.ignore) {
    if (find_code(code) != nullptr) continue;
    std::vector<std::string> codes;
    for (const FindingCode& c : finding_codes()) codes.emplace_back(c.name);
    const std::optional<std::string> meant = nearest(code, codes);
    return "check: --ignore " + code + ": no such code" + (meant ? ": did you mean '" + *meant + "'?" : "") +
           " (tavrelh check --list-codes lists them)";
  }
  return {};
}

// Each target's name and where its findings end in the list of all.
using TargetEnds = std::vector<std::pair<std::string, std::size_t>>;

// The gcc lines of each target's findings on standard output, and its
// summary line on standard error, so that every line on standard output is
// a finding that an editor's error format reads.
void write_gcc(Output& out, const std::vector<Finding>& findings, const TargetEnds& ends, bool colour) {
  std::size_t from = 0;
  for (const auto& [target, end] : ends) {
    if (end == from) continue;
    const std::vector<Finding> mine(findings.begin() + static_cast<std::ptrdiff_t>(from),
                                    findings.begin() + static_cast<std::ptrdiff_t>(end));
    for (const Finding& f : mine) out << format_gcc(f, colour);
    out.flush();
    if (out.ok()) message_plain(format_summary(count_findings(mine), target.empty() ? mine.front().file : target));
    from = end;
  }
}

}  // namespace

int run_check(const CommonOptions& common, const CheckOptions& options) {
  if (options.list_codes) return list_codes(options.format);
  if (const std::string why = unknown_ignored_code(options); !why.empty()) return fail(why);
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  Checker checker(common, *decoder);
  bool unreadable = false;
  std::vector<Finding> findings;
  TargetEnds ends;
  std::vector<std::string> targets = options.targets;
  if (targets.empty()) targets.push_back("");  // --library DIR alone: that library
  const auto ignored = [&](const Finding& f) {
    return std::find(options.ignore.begin(), options.ignore.end(), code_entry(f.code).name) != options.ignore.end();
  };
  for (const std::string& target : targets) {
    const std::size_t from = findings.size();
    if (!checker.check(target, findings)) unreadable = true;
    findings.erase(std::remove_if(findings.begin() + static_cast<std::ptrdiff_t>(from), findings.end(), ignored),
                   findings.end());
    ends.emplace_back(target == "-" ? std::string(kStdinName) : target, findings.size());
  }
  Output out;
  if (options.format == "json") {
    out << format_json(findings);
  } else if (options.format == "sarif") {
    out << format_sarif(findings);
  } else {
    write_gcc(out, findings, ends, options.color == "always" || (options.color == "auto" && colour_wanted_on_stdout()));
  }
  const FindingCounts n = count_findings(findings);
  return finish_output(out, unreadable ? kExitUsage : (n.errors + n.warnings > 0 ? kExitFindings : kExitFine));
}

}  // namespace tool
