// build_command.cpp - `tavrelh build [--strict] [--watch] [--library DIR]
// [--source-encoding utf-8] [--codepage CP] APP|APP.hlp`. Findings and
// failures go to standard error, one line each; the line that says what was
// built to standard output.
#include "tool/build/build_command.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "common/application_name.h"
#include "common/library_files.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/file_watch.h"
#include "platform/signals.h"
#include "platform/std_streams.h"
#include "tool/build/library_build.h"
#include "tool/reading/source_encoding.h"
#include "tool/check/findings.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/reading/display_text.h"
#include "tool/reading/library.h"

namespace tool {

namespace {

constexpr int kBuilt = 0;
constexpr int kNotBuilt = 1;
using common::kSourceExtension;

// The application name of a target: APP.hlp (any case of the extension)
// names APP.
std::string application_of(const std::string& target) {
  const std::size_t n = kSourceExtension.size();
  if (target.size() > n && platform::equal_ignoring_case(std::string_view(target).substr(target.size() - n), kSourceExtension)) {
    return target.substr(0, target.size() - n);
  }
  return target;
}

// How a build treats a finding: a refusal and what the source encoding
// cannot convert are errors (nothing is built); notes stay notes; all else
// is a warning, since the library is built as the source says.
Severity build_severity(const Finding& finding) {
  if (finding.code == Code::kRefused || finding.code == Code::kNotUtf8 || finding.code == Code::kNotInCodePage) {
    return Severity::kError;
  }
  return finding.severity == Severity::kNote ? Severity::kNote : Severity::kWarning;
}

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
  bool encode(std::string& bytes);
  void show(std::vector<Finding>& findings);
  int not_built(const std::string& why);

  const BuildOptions& options_;
  std::string application_;
  std::string library_;
  std::string source_path_;  // DOS-style
  std::unique_ptr<TextDecoder> decoder_;
  std::unique_ptr<SourceEncoder> encoder_;
  bool colour_ = false;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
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
bool Builder::encode(std::string& bytes) {
  if (!encoder_) return true;
  Encoded encoded = encoder_->encode(bytes);
  if (encoded.faults.empty()) {
    bytes = std::move(encoded.bytes);
    return true;
  }
  std::vector<Finding> findings;
  for (const EncodingFault& fault : encoded.faults) {
    findings.push_back({shown_path(source_path_), fault.line, fault.column, Severity::kError,
                        fault.not_utf8 ? Code::kNotUtf8 : Code::kNotInCodePage, fault.message});
  }
  show(findings);
  return false;
}

// "tavrelh: SHOP: not built: 2 errors"; the status.
int Builder::not_built(const std::string& why) {
  message(shown_path(library_) + ": not built: " + why);
  return kNotBuilt;
}

void Builder::show(std::vector<Finding>& findings) {
  std::string text;
  for (Finding& finding : findings) {
    if (std::find(options_.ignore.begin(), options_.ignore.end(), code_entry(finding.code).name) != options_.ignore.end()) {
      continue;
    }
    finding.severity = build_severity(finding);
    if (finding.severity == Severity::kError) ++errors_;
    if (finding.severity == Severity::kWarning) ++warnings_;
    text += format_gcc(finding, colour_);
  }
  static_cast<void>(platform::write_bytes(platform::StdStream::kErr, text));
}

int Builder::build_once() {
  errors_ = 0;
  warnings_ = 0;
  std::string bytes;
  if (!read_source(bytes)) return kNotBuilt;
  if (!encode(bytes)) return not_built(counted(errors_, "error"));
  std::vector<Finding> findings = check_source_bytes(bytes, shown_path(source_path_), *decoder_);
  show(findings);
  if (errors_ > 0) return not_built(counted(errors_, "error"));
  if (options_.strict && warnings_ > 0) return not_built(counted(warnings_, "warning") + " with --strict");
  const std::string library = shown_path(library_);
  const LibraryBuild built =
      build_library({bytes, application_, library_, [&] { message(common::lock_wait_message(library)); }});
  if (!built.built) {
    message(built.failure);
    return kNotBuilt;
  }
  std::string line = "built " + library + ": " + counted(static_cast<std::size_t>(built.records), "record");
  if (warnings_ > 0) line += ", " + counted(warnings_, "warning");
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
    return fail("build: '" + options.target + "' is no application name: give APP or APP.hlp (tavrelh build --help for usage)");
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
