// check_fuzz.cpp - `check` on arbitrary help sources held in memory. The
// first byte picks the code page, the rest is the source. Besides not
// crashing, the findings come sorted by line and column, each on a line of
// the source (or the line after its last, where a refusal may stand) with a
// code of the table and that code's severity, no message holds a control
// byte (quoted bytes are in caret notation), each gcc line is one line, and
// the JSON form parses and holds as many findings (looked at for one input
// in eight, picked by the first byte: building and parsing it would take
// most of the time of every run; the SARIF log, whose results are built the
// same way, is left to the tests).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/code_page.h"
#include "tool/check/finding_output.h"
#include "tool/check/findings.h"
#include "tool/reading/display_text.h"

namespace {

constexpr int kCodePages[] = {437, 850, 1252, platform::kCodePageUtf8};

long count_lines(std::string_view bytes) {
  long n = 0;
  for (const char c : bytes) n += c == '\n';
  return n + 1;
}

void check_findings(const std::vector<tool::Finding>& findings, long lines) {
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const tool::Finding& f = findings[i];
    // Line 0 is the file as a whole (a source without a record).
    const long first_line = f.code == tool::Code::kNoRecords ? 0 : 1;
    if (f.file != "F.hlp" || f.line < first_line || f.line > lines + 1 || f.column < 1) std::abort();
    if (i > 0 &&
        (f.line < findings[i - 1].line || (f.line == findings[i - 1].line && f.column < findings[i - 1].column))) {
      std::abort();
    }
    if (tool::code_entry(f.code).severity != f.severity || f.message.empty()) std::abort();
    for (const char c : f.message) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    const std::string gcc = tool::format_gcc(f, false);
    if (gcc.find('\n') != gcc.size() - 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static std::unique_ptr<tool::TextDecoder> decoders[4];
  const std::size_t pick = data[0] % 4;
  if (!decoders[pick]) decoders[pick] = tool::TextDecoder::open(kCodePages[pick]);
  if (!decoders[pick]) std::abort();
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<tool::Finding> findings = tool::check_source_bytes(source, "F.hlp", *decoders[pick]);
  check_findings(findings, count_lines(source));
  if ((data[0] >> 2) % 8 != 0) return 0;
  struct Text final : tool::TextOut {
    void write(std::string_view piece) override { text.append(piece); }
    std::string text;
  } text;
  tool::PrintRules rules;
  rules.form = tool::FindingForm::kJson;
  rules.fold = false;
  tool::FindingPrinter printer(text, rules);
  for (const tool::Finding& f : findings) printer.print(f);
  printer.end();
  const nlohmann::json json = nlohmann::json::parse(text.text, nullptr, false);
  if (json.is_discarded() || json.size() != findings.size()) std::abort();
  return 0;
}
