// finding_output.h - the output forms of the findings (gcc lines, a JSON
// array, a SARIF 2.1.0 log) written as the findings come, each formatted
// when it is written. Repeats of a folded code are given once for their
// file, the first with how many more there were: from the first such
// finding on, the printer holds back what follows until the file has been
// read through, and then takes the findings again from a second reading of
// the same file (replay), so that nothing is kept meanwhile but counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/check/findings.h"

namespace tool {

enum class FindingForm { kGcc, kJson, kSarif };

// Where the printer's text goes, in pieces.
class TextOut {
 public:
  virtual void write(std::string_view text) = 0;

 protected:
  ~TextOut() = default;
};

struct PrintRules {
  FindingForm form = FindingForm::kGcc;
  bool colour = false;               // gcc lines in colour
  std::vector<std::string> files;    // each file's name, by the index the findings carry
  std::vector<std::string> ignored;  // the codes left out (by name)
  bool fold = true;                  // false: the findings come folded already
  // The severity a finding is given (build's own); the code's when empty.
  std::function<Severity(Code)> severity;
};

class FindingPrinter final : public FindingSink {
 public:
  // `out` outlives the printer, which hands it what it holds at the end.
  FindingPrinter(TextOut& out, PrintRules rules);
  FindingPrinter(const FindingPrinter&) = delete;
  FindingPrinter& operator=(const FindingPrinter&) = delete;
  ~FindingPrinter() { flush(); }

  void finding(const FindingView& finding) override;
  // A finding kept whole (findings gathered before they are printed).
  void print(const Finding& finding);

  // After the whole of a file has been handed over: whether the findings
  // from a folded one on were held back. They are then handed over again,
  // from the file's first finding, after begin_replay().
  bool held_back() const { return held_from_ != kNone && !replaying_; }
  void begin_replay();
  // After the last file: the end of the JSON array or the SARIF log (and
  // what flush() writes).
  void end();
  // Hands what was written so far to the TextOut, which gets it in large
  // pieces otherwise: before anything else writes to where it goes.
  void flush();

  FindingForm form() const { return rules_.form; }
  // What was printed (or is to be printed after a replay), by severity.
  const FindingCounts& counts() const { return counts_; }
  // The file of the first finding printed; "" before it.
  const std::string& first_file() const { return first_file_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kFlushAt = 1 << 12;
  struct Fold {
    std::uint32_t file;
    Code code;
    std::size_t count;
    bool printed;
  };
  Fold& fold_of(const FindingView& f);
  bool ignored(Code code) const;
  Severity severity_of(Code code) const;
  void count(Code code);
  void count(Severity severity);
  void write(const FindingView& f, std::string_view suffix);
  void write(std::string_view name, Severity severity, long line, long column, Code code, std::string_view message,
             std::string_view suffix);
  // Room for n more bytes after the pending ones.
  char* room(std::size_t n);

  TextOut& out_;
  PrintRules rules_;
  std::array<bool, static_cast<std::size_t>(Code::kCount)> ignored_{};  // by code
  std::array<Severity, static_cast<std::size_t>(Code::kCount)> severity_{};
  std::size_t index_ = 0;          // findings handed over in this reading
  std::size_t held_from_ = kNone;  // the first one held back
  bool replaying_ = false;
  std::vector<Fold> folds_;
  std::size_t written_ = 0;  // JSON objects or SARIF results written
  FindingCounts counts_;
  std::string first_file_;
  std::string joined_;     // a message with its suffix
  std::string text_;       // one finding in a form built as a string
  std::vector<char> buf_;  // written, not yet handed to out_: its first pending_ bytes
  std::size_t pending_ = 0;
};

}  // namespace tool
