// check_command.cpp - `tavrelh check TARGET...`: the findings of help
// sources (a name with a dot, or - for standard input) and help libraries
// (an application name), as gcc lines, JSON or SARIF; a directory that is no
// library stands for the help sources under it. One target is checked as it
// is read, each finding written as it is found; several are gathered first,
// then written target by target.
#include <algorithm>

#include "platform/file.h"
#include "tool/check/checks.h"
#include "tool/check/finding_output.h"
#include "tool/check/findings.h"
#include "tool/check/source_check.h"
#include "tool/check/source_walk.h"
#include "tool/cli/commands.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/cli/suggest.h"
#include "tool/reading/record_view.h"
#include "tool/reading/source_encoding.h"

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

// A UTF-8 source in the code page, as --source-encoding asks: false when
// a part of it cannot be converted, its errors appended to `faults` (the
// source is then not checked, as build does not build it).
bool convert(const SourceEncoder* encoder, std::string& bytes, const std::string& name, std::vector<Finding>& faults) {
  if (encoder == nullptr) return true;
  Encoded encoded = encoder->encode(bytes);
  if (encoded.faults.empty()) {
    bytes = std::move(encoded.bytes);
    return true;
  }
  for (const EncodingFault& fault : encoded.faults) {
    faults.push_back({name, fault.line, fault.column, Severity::kError,
                      fault.not_utf8 ? Code::kNotUtf8 : Code::kNotInCodePage, fault.message});
  }
  return false;
}

class Checker {
 public:
  Checker(const CommonOptions& common, TextDecoder& decoder, const SourceEncoder* encoder)
      : common_(common), decoder_(decoder), encoder_(encoder) {}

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
    if (!convert(encoder_, bytes, name, out)) return true;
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
  const SourceEncoder* encoder_;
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

// Each target as checked: where its findings end in the list of all.
struct TargetEnd {
  bool library = false;
  bool read = false;  // false when it could not be read
  std::size_t end = 0;
};

// Where several targets' findings are, for their one summary line: "2 of 3
// help sources", "1 library", "2 of 4 help sources and libraries". Only the
// targets that were read count.
std::string targets_words(const std::vector<TargetEnd>& ends) {
  std::size_t sources = 0;
  std::size_t libraries = 0;
  std::size_t with_findings = 0;
  std::size_t from = 0;
  for (const TargetEnd& t : ends) {
    if (t.read) {
      (t.library ? libraries : sources) += 1;
      with_findings += t.end > from;
    }
    from = t.end;
  }
  const std::size_t checked = sources + libraries;
  const auto counted = [&](std::size_t n, const char* one, const char* many) {
    return (with_findings < checked ? std::to_string(with_findings) + " of " : "") + std::to_string(n) + " " +
           (n == 1 ? one : many);
  };
  if (libraries == 0) return counted(sources, "help source", "help sources");
  if (sources == 0) return counted(libraries, "library", "libraries");
  if (with_findings < checked) return counted(checked, "", "help sources and libraries");
  return std::to_string(sources) + (sources == 1 ? " help source and " : " help sources and ") +
         std::to_string(libraries) + (libraries == 1 ? " library" : " libraries");
}

class OutputText final : public TextOut {
 public:
  explicit OutputText(Output& out) : out_(out) {}
  void write(std::string_view text) override { out_ << text; }

 private:
  Output& out_;
};

FindingForm form_of(const CheckOptions& options) {
  if (options.format == "json") return FindingForm::kJson;
  if (options.format == "sarif") return FindingForm::kSarif;
  return FindingForm::kGcc;
}

PrintRules print_rules(const CommonOptions& common, const CheckOptions& options, std::vector<std::string> files,
                       bool fold) {
  PrintRules rules;
  rules.form = form_of(options);
  rules.colour = rules.form == FindingForm::kGcc &&
                 (options.color == "always" || (options.color == "auto" && colour_wanted_on_stdout()));
  rules.files = std::move(files);
  rules.ignored = common.ignore;
  rules.fold = fold;
  return rules;
}

// The exit status of a check that found these.
int status_of(const FindingCounts& n, bool unreadable) {
  if (unreadable) return kExitUsage;
  return n.errors + n.warnings > 0 ? kExitFindings : kExitFine;
}

// A help source read once more for the findings the printer held back: a
// file opened again, standard input from the bytes read. A source read as
// UTF-8 is converted once and read from its converted bytes.
class SourceInput {
 public:
  SourceInput(const std::string& target, std::string name, const SourceEncoder* encoder)
      : target_(target), name_(std::move(name)), encoder_(encoder) {}

  // A reader from the source's start; nullptr after a message, and after
  // the faults of a conversion (then in faults()).
  std::unique_ptr<platform::TextReader> open() {
    if (target_ == "-" || encoder_ != nullptr) {
      if (!bytes_ && !read_bytes()) return nullptr;
      if (!faults_.empty()) return nullptr;
      return std::make_unique<platform::TextReader>(std::string_view(*bytes_));
    }
    std::optional<platform::File> file = open_file();
    if (!file) return nullptr;
    return std::make_unique<platform::TextReader>(std::move(*file));
  }
  const std::string& name() const { return name_; }
  const std::vector<Finding>& faults() const { return faults_; }

 private:
  std::optional<platform::File> open_file() {
    std::string error;
    std::optional<platform::File> file = open_for_reading(target_, error);
    if (!file) message(target_ + ": " + error);
    return file;
  }

  bool read_bytes() {
    std::optional<platform::File> file =
        target_ == "-" ? std::optional<platform::File>(platform::File(0)) : open_file();
    if (!file) return false;
    std::string bytes;
    if (!read_whole(*file, name_, bytes)) return false;
    convert(encoder_, bytes, name_, faults_);
    bytes_ = std::move(bytes);
    return true;
  }

  const std::string& target_;
  std::string name_;
  const SourceEncoder* encoder_;
  std::optional<std::string> bytes_;
  std::vector<Finding> faults_;
};

// One reading of the source into the printer; false after a message when
// it cannot be read.
bool check_source_once(SourceInput& input, TextDecoder& decoder, FindingPrinter& printer) {
  const std::unique_ptr<platform::TextReader> reader = input.open();
  if (!reader) {
    for (const Finding& fault : input.faults()) printer.print(fault);
    return !input.faults().empty();
  }
  check_source(*reader, decoder, printer);
  if (reader->error() != 0) {
    message(input.name() + ": read error");
    return false;
  }
  return true;
}

// The names of a library's files as its findings give them, by LibraryFile.
std::vector<std::string> library_files(const OpenLibrary& lib) {
  return {shown(lib.paths.table), shown(lib.paths.store), shown(lib.paths.index)};
}

// One target, each finding written as it is found; the status.
int check_one(const CommonOptions& common, const CheckOptions& options, TextDecoder& decoder,
              const SourceEncoder* encoder, const std::string& target) {
  Output out;
  OutputText text(out);
  bool read = true;
  std::string summary_name = target;
  std::optional<FindingPrinter> printer;
  if (is_source_name(target)) {
    SourceInput input(target, target == "-" ? std::string(kStdinName) : target, encoder);
    summary_name = input.name();
    printer.emplace(text, print_rules(common, options, {input.name()}, true));
    read = check_source_once(input, decoder, *printer);
    if (read && printer->held_back()) {
      printer->begin_replay();
      read = check_source_once(input, decoder, *printer);
    }
  } else {
    // An unfinished library is a finding here, not a notice.
    std::optional<OpenLibrary> lib = open_library(target, common.library, UnfinishedNotice::kLeftToCaller);
    printer.emplace(text, print_rules(common, options, lib ? library_files(*lib) : std::vector<std::string>{}, true));
    read = lib && check_library(*lib, decoder, *printer);
    lib.reset();
    if (read && printer->held_back()) {
      printer->begin_replay();
      lib = open_library(target, common.library, UnfinishedNotice::kLeftToCaller);
      read = lib && check_library(*lib, decoder, *printer);
    }
  }
  printer->end();
  const FindingCounts& n = printer->counts();
  if (printer->form() == FindingForm::kGcc && n.errors + n.warnings + n.notes > 0) {
    out.flush();
    if (out.ok()) message_plain(format_summary(n, summary_name.empty() ? printer->first_file() : summary_name));
  }
  return finish_output(out, status_of(n, !read));
}

// Several targets: the findings of each gathered, then the gcc lines of
// each target's findings on standard output and one summary line for all on
// standard error ("3 errors, 1 warning in 2 of 5 help sources"), so that
// every line on standard output is a finding that an editor's error format
// reads.
int check_several(const CommonOptions& common, const CheckOptions& options, TextDecoder& decoder,
                  const SourceEncoder* encoder, const std::vector<std::string>& targets) {
  Checker checker(common, decoder, encoder);
  bool unreadable = false;
  std::vector<Finding> findings;
  std::vector<TargetEnd> ends;
  const auto ignored = [&](const Finding& f) {
    return std::find(common.ignore.begin(), common.ignore.end(), code_entry(f.code).name) != common.ignore.end();
  };
  for (const std::string& target : targets) {
    const std::size_t from = findings.size();
    TargetEnd checked;
    checked.library = !is_source_name(target);
    checked.read = checker.check(target, findings);
    if (!checked.read) unreadable = true;
    findings.erase(std::remove_if(findings.begin() + static_cast<std::ptrdiff_t>(from), findings.end(), ignored),
                   findings.end());
    checked.end = findings.size();
    ends.push_back(checked);
  }
  Output out;
  OutputText text(out);
  FindingPrinter printer(text, print_rules(common, options, {}, false));
  for (const Finding& f : findings) printer.print(f);
  printer.end();
  const FindingCounts n = count_findings(findings);
  if (printer.form() == FindingForm::kGcc && !findings.empty()) {
    out.flush();
    if (out.ok()) message_plain(format_summary(n, targets_words(ends)));
  }
  return finish_output(out, status_of(n, unreadable));
}

// The targets with each directory of help sources in place of the sources
// under it, in their order (is_source_directory). A directory that holds
// none is said so, unless its name is an application name: that is then
// checked as a library, which says what is missing. `walk_failed` is set
// where a directory could not be read or held no source.
std::vector<std::string> expanded_targets(const std::vector<std::string>& given, const CommonOptions& common,
                                          bool& walk_failed) {
  std::vector<std::string> targets;
  for (const std::string& target : given) {
    if (!is_source_directory(target, common)) {
      targets.push_back(target);
      continue;
    }
    std::vector<std::string> sources;
    if (!find_help_sources(target, sources)) walk_failed = true;
    if (sources.empty() && !is_source_name(target)) {
      targets.push_back(target);
    } else if (sources.empty()) {
      message("check: " + target + ": no help source (*.hlp) in this directory or below it");
      walk_failed = true;
    }
    targets.insert(targets.end(), sources.begin(), sources.end());
  }
  return targets;
}

}  // namespace

int run_check(const CommonOptions& common, const CheckOptions& options) {
  if (options.list_codes) return list_codes(options.format);
  if (const std::string why = unknown_code("check", common.ignore); !why.empty()) return fail(why);
  if (const std::string why = source_encoding_fault("check", common); !why.empty()) return fail(why);
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  std::unique_ptr<SourceEncoder> encoder;
  if (common.source_encoding) {
    encoder = SourceEncoder::open(decoder->code_page());
    if (!encoder) return fail("check: code page " + common.code_page + " cannot be converted on this system");
  }
  bool walk_failed = false;
  std::vector<std::string> targets = expanded_targets(options.targets, common, walk_failed);
  if (options.targets.empty()) targets.push_back("");  // --library DIR alone: that library
  if (targets.empty()) return kExitUsage;
  const int status = targets.size() == 1 ? check_one(common, options, *decoder, encoder.get(), targets.front())
                                         : check_several(common, options, *decoder, encoder.get(), targets);
  return walk_failed && (status == kExitFine || status == kExitFindings) ? kExitUsage : status;
}

}  // namespace tool
