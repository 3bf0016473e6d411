// build_command.cpp - `tavrelh build [--strict] [--watch] [--library DIR]
// [--source-encoding utf-8] [--codepage CP] APP|APP.hlp`. Findings and
// failures go to standard error, one line each; the line that says what was
// built to standard output. The findings are those of check, found by the
// compile that writes the library and written as they are found; a build
// that fails or waits before its compile checks the source on its own
// first, so that the findings always come before what else it says.
#include "tool/build/build_command.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "common/application_name.h"
#include "common/library_files.h"
#include "platform/file.h"
#include "platform/file_watch.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "platform/std_streams.h"
#include "tool/build/library_build.h"
#include "tool/check/finding_output.h"
#include "tool/check/findings.h"
#include "tool/check/source_check.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/reading/display_text.h"
#include "tool/reading/library.h"
#include "tool/reading/source_encoding.h"

namespace tool {

namespace {

constexpr int kBuilt = 0;
constexpr int kNotBuilt = 1;
using common::kSourceExtension;

// The application name of a target: APP.hlp (any case of the extension)
// names APP.
std::string application_of(const std::string& target) {
  const std::size_t n = kSourceExtension.size();
  if (target.size() > n &&
      platform::equal_ignoring_case(std::string_view(target).substr(target.size() - n), kSourceExtension)) {
    return target.substr(0, target.size() - n);
  }
  return target;
}

// Standard error in large pieces, written out before any other message.
class ErrorText final : public TextOut {
 public:
  ErrorText() = default;
  ErrorText(const ErrorText&) = delete;
  ErrorText& operator=(const ErrorText&) = delete;
  ~ErrorText() { flush(); }
  void write(std::string_view text) override {
    text_ += text;
    if (text_.size() >= kFlushAt) flush();
  }
  void flush() {
    if (!text_.empty()) static_cast<void>(platform::write_bytes(platform::StdStream::kErr, text_));
    text_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::string text_;
};

// The findings as a build gives them; silent once the findings were shown
// by a check of their own.
class BuildFindings final : public FindingSink {
 public:
  explicit BuildFindings(FindingPrinter& printer) : printer_(printer) {}
  void finding(const FindingView& f) override {
    if (!silent_) printer_.finding(f);
  }
  void silence() { silent_ = true; }

 private:
  FindingPrinter& printer_;
  bool silent_ = false;
};

// "1 warning", "2 warnings".
std::string counted(std::size_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

class Builder {
 public:
  Builder(const BuildOptions& options, const std::string& application, std::string library,
          std::unique_ptr<TextDecoder> decoder, std::unique_ptr<SourceEncoder> encoder)
      : options_(options),
        application_(application),
        library_(std::move(library)),
        source_path_(common::source_path(application)),
        decoder_(std::move(decoder)),
        encoder_(std::move(encoder)),
        colour_(colour_wanted_on_stderr()) {}

  // One build: its findings, then its failure or what it built; the status.
  int build_once();
  const std::string& source_path() const { return source_path_; }

 private:
  bool read_source(std::string& bytes);
  bool encode(std::string& bytes, FindingPrinter& printer);
  std::unique_ptr<platform::TextReader> open_source(const std::optional<std::string>& bytes);
  bool check_alone(const std::optional<std::string>& bytes, FindingPrinter& printer, BuildFindings& findings);
  int not_built(const std::string& why);
  // Whether the findings keep the library from being built.
  bool refused(const FindingCounts& n) const { return n.errors > 0 || (options_.strict && n.warnings > 0); }
  int refusal(const FindingCounts& n);

  const BuildOptions& options_;
  std::string application_;
  std::string library_;
  std::string source_path_;  // DOS-style
  std::unique_ptr<TextDecoder> decoder_;
  std::unique_ptr<SourceEncoder> encoder_;
  bool colour_ = false;
};

bool Builder::read_source(std::string& bytes) {
  std::string error;
  std::optional<platform::File> file = open_for_reading(source_path_, error);
  if (!file) {
    message(shown_path(source_path_) + ": " + error);
    return false;
  }
  // Read in blocks until one comes back short: the file's end.
  constexpr std::size_t kBlock = 1 << 16;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kBlock);
    bool failed = false;
    const std::size_t got = file->read_full(bytes.data() + at, kBlock, failed);
    bytes.resize(at + got);
    if (failed) {
      message(shown_path(source_path_) + ": read error");
      return false;
    }
    if (got < kBlock) return true;
  }
}

// The source in the library's code page; false after its findings when a
// part of it cannot be converted.
bool Builder::encode(std::string& bytes, FindingPrinter& printer) {
  Encoded encoded = encoder_->encode(bytes);
  if (encoded.faults.empty()) {
    bytes = std::move(encoded.bytes);
    return true;
  }
  for (const EncodingFault& fault : encoded.faults) {
    printer.print({shown_path(source_path_), fault.line, fault.column, Severity::kError,
                   fault.not_utf8 ? Code::kNotUtf8 : Code::kNotInCodePage, fault.message});
  }
  return false;
}

// The help source from its start: the file, read as it goes, or the bytes
// converted from UTF-8. nullptr after a message.
std::unique_ptr<platform::TextReader> Builder::open_source(const std::optional<std::string>& bytes) {
  if (bytes) return std::make_unique<platform::TextReader>(std::string_view(*bytes));
  std::string error;
  std::optional<platform::File> file = open_for_reading(source_path_, error);
  if (!file) {
    message(shown_path(source_path_) + ": " + error);
    return nullptr;
  }
  return std::make_unique<platform::TextReader>(std::move(*file));
}

// The findings by a compile of their own (the build's compile comes later
// or not at all), a second reading for what a folded code held back; the
// build's own compile is silent after it. False after a message when the
// source cannot be read.
bool Builder::check_alone(const std::optional<std::string>& bytes, FindingPrinter& printer, BuildFindings& findings) {
  for (bool again = false;; again = true) {
    if (again) printer.begin_replay();
    const std::unique_ptr<platform::TextReader> reader = open_source(bytes);
    if (!reader) return false;
    check_source(*reader, *decoder_, findings);
    if (reader->error() != 0) {
      message(shown_path(source_path_) + ": read error");
      return false;
    }
    if (!printer.held_back()) break;
  }
  findings.silence();
  return true;
}

// "tavrelh: SHOP: not built: 2 errors"; the status.
int Builder::not_built(const std::string& why) {
  message(shown_path(library_) + ": not built: " + why);
  return kNotBuilt;
}

// The status of a build that its findings refused.
int Builder::refusal(const FindingCounts& n) {
  if (n.errors > 0) return not_built(counted(n.errors, "error"));
  return not_built(counted(n.warnings, "warning") + " with --strict");
}

int Builder::build_once() {
  ErrorText err;
  PrintRules rules;
  rules.colour = colour_;
  rules.files = {shown_path(source_path_)};
  rules.ignored = options_.ignore;
  FindingPrinter printer(err, rules);
  // What was found, out on standard error before anything else is said.
  const auto shown_all = [&] {
    printer.flush();
    err.flush();
  };
  std::optional<std::string> bytes;  // the source in memory, when converted
  if (encoder_) {
    bytes.emplace();
    if (!read_source(*bytes)) return kNotBuilt;
    if (!encode(*bytes, printer)) {
      shown_all();
      return refusal(printer.counts());
    }
  }
  const std::unique_ptr<platform::TextReader> source = open_source(bytes);
  if (!source) return kNotBuilt;
  BuildFindings findings(printer);
  SourceChecker checker(*decoder_, findings);
  bool shown = false;   // the findings have all been written
  bool unread = false;  // the source could not be read
  const std::string library = shown_path(library_);
  BuildInput input;
  input.source = source.get();
  input.application = application_;
  input.library = library_;
  input.records = &checker;
  // Another run holds the library: the findings first, and no wait when
  // they refuse the build.
  input.on_wait = [&] {
    shown = true;
    unread = !check_alone(bytes, printer, findings);
    shown_all();
    if (!unread && !refused(printer.counts())) message(common::lock_wait_message(library));
  };
  input.stop_waiting = [&] { return shown && (unread || refused(printer.counts())); };
  input.compiled = [&](const stage1::CompileResult& compiled) {
    if (!shown) {
      shown = true;
      checker.finish(compiled);
      // The findings a folded code held back, from a second reading.
      if (printer.held_back()) {
        findings.silence();
        printer.begin_replay();
        BuildFindings again(printer);
        const std::unique_ptr<platform::TextReader> reader = open_source(bytes);
        unread = reader == nullptr;
        if (reader) check_source(*reader, *decoder_, again);
      }
      shown_all();
    }
    if (source->error() != 0) {
      message(shown_path(source_path_) + ": read error");
      unread = true;
    }
    return !unread && !refused(printer.counts());
  };
  const LibraryBuild built = build_library(input);
  if (!built.compiled && !shown) {
    shown = true;
    unread = !check_alone(bytes, printer, findings);
    shown_all();
  }
  if (unread) return kNotBuilt;
  const FindingCounts& n = printer.counts();
  if (refused(n)) return refusal(n);
  if (!built.built) {
    message(built.failure);
    return kNotBuilt;
  }
  std::string line = "built " + library + ": " + counted(static_cast<std::size_t>(built.records), "record");
  if (n.warnings > 0) line += ", " + counted(n.warnings, "warning");
  Output out;
  out << line << "\n";
  out.flush();
  return kBuilt;
}

// Why the help source at `dos_path` cannot be built from now, as --watch
// says it; "" when it is a file.
std::string source_absence(const std::string& dos_path) {
  switch (platform::file_facts(dos_path).kind) {
    case platform::FileKind::kFile:
      return "";
    case platform::FileKind::kMissing:
      return "is gone: waiting for it to come back";
    case platform::FileKind::kDirectory:
      return "is a directory, no longer a file: waiting for the file to come back";
    case platform::FileKind::kOther:
      return "is a FIFO or a device, no longer a file: waiting for the file to come back";
  }
  return "";
}

// How long the source must stay unchanged before --watch builds it: an
// editor that saves in two steps (the file emptied, then written) is
// built once, from what it wrote, not as the empty file in between.
constexpr std::chrono::milliseconds kSettle{1500};
constexpr std::chrono::milliseconds kSettleLook{50};

// Waits until no change has come for kSettle.
void settle(platform::FileWatch& watch) {
  auto quiet_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quiet_since < kSettle) {
    std::this_thread::sleep_for(kSettleLook);
    if (watch.changed()) quiet_since = std::chrono::steady_clock::now();
  }
}

int watch(Builder& builder) {
  std::string error;
  const std::unique_ptr<platform::FileWatch> watch = platform::FileWatch::open(builder.source_path(), error);
  if (!watch) {
    message("build: --watch: cannot watch " + shown_path(builder.source_path()) + ": " + error);
    return kNotBuilt;
  }
  builder.build_once();
  // What the last look found in place of the source ("" for a file): said
  // once when it goes, and once when it is back. A source missing at the
  // start was named by the build's own message.
  std::string away = source_absence(builder.source_path());
  // The library stays as the last good build left it; SIGINT and SIGTERM
  // end the process, removing only a build's temporaries.
  for (;;) {
    if (!watch->wait_for_change()) {
      message("build: --watch: the watch on " + shown_path(builder.source_path()) + " failed");
      return kNotBuilt;
    }
    settle(*watch);
    const std::string now = source_absence(builder.source_path());
    if (!now.empty()) {
      if (now != away) message("build: --watch: " + shown_path(builder.source_path()) + " " + now);
      away = now;
      continue;
    }
    if (!away.empty()) message("build: --watch: " + shown_path(builder.source_path()) + " is back");
    away.clear();
    builder.build_once();
  }
}

}  // namespace

int run_build(const BuildOptions& options) {
  const std::string application = application_of(options.target);
  if (!common::application_name_accepted(application)) {
    return fail("build: '" + options.target +
                "' is no application name: give APP or APP.hlp (tavrelh build --help for usage)");
  }
  const std::optional<int> code_page = parse_code_page(options.code_page);
  if (!code_page) return fail("build: --codepage " + options.code_page + ": give 437, 850, 1252 or utf-8");
  std::unique_ptr<TextDecoder> decoder = TextDecoder::open(*code_page);
  if (!decoder) return fail("build: code page " + options.code_page + " cannot be converted on this system");
  std::unique_ptr<SourceEncoder> encoder;
  if (const std::string why = source_encoding_fault("build", options); !why.empty()) return fail(why);
  if (const std::string why = unknown_code("build", options.ignore); !why.empty()) return fail(why);
  if (options.source_encoding) {
    encoder = SourceEncoder::open(*code_page);
    if (!encoder) return fail("build: code page " + options.code_page + " cannot be converted on this system");
  }
  const std::string library = library_directory(application, options.library);
  platform::install_stage_one_signals();
  Builder builder(options, application, library, std::move(decoder), std::move(encoder));
  if (options.watch) return watch(builder);
  return builder.build_once();
}

}  // namespace tool
