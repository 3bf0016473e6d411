// finding_output.cpp - findings written as they come, and the fold of a
// code's repeats by a second reading of their file.
#include "tool/check/finding_output.h"

#include <algorithm>
#include <cstring>

#include "tool/check/checks.h"

namespace tool {

namespace {

// The pretty form of a JSON value `depth` levels in: each of its lines
// after the first moved in by the indent of that depth.
void append_indented(std::string& out, std::string_view dumped, std::size_t indent) {
  out.append(indent, ' ');
  for (std::size_t at = 0;;) {
    const std::size_t lf = dumped.find('\n', at);
    out.append(dumped.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf + 1 - at));
    if (lf == std::string_view::npos) return;
    out.append(indent, ' ');
    at = lf + 1;
  }
}

// Where the SARIF log's results stand, as its skeleton writes them.
constexpr std::string_view kEmptyResults = "\"results\": []";
constexpr std::size_t kResultIndent = 8;  // the results' array lies in a run in the runs' array

// The skeleton split where its results go: before them and after them.
struct SarifParts {
  std::string whole;
  std::size_t results_at;  // the '[' of the empty array
};

const SarifParts& sarif_parts() {
  static const SarifParts parts = [] {
    SarifParts p{sarif_skeleton(), 0};
    p.results_at = p.whole.find(kEmptyResults) + kEmptyResults.size() - 2;
    return p;
  }();
  return parts;
}

}  // namespace

FindingPrinter::FindingPrinter(TextOut& out, PrintRules rules)
    : out_(out), rules_(std::move(rules)), buf_(2 * kFlushAt) {
  for (const FindingCode& c : finding_codes()) {
    const auto i = static_cast<std::size_t>(c.code);
    ignored_[i] = std::find(rules_.ignored.begin(), rules_.ignored.end(), c.name) != rules_.ignored.end();
    severity_[i] = rules_.severity ? rules_.severity(c.code) : c.severity;
  }
}

bool FindingPrinter::ignored(Code code) const { return ignored_[static_cast<std::size_t>(code)]; }

Severity FindingPrinter::severity_of(Code code) const { return severity_[static_cast<std::size_t>(code)]; }

void FindingPrinter::count(Code code) {
  if (!ignored(code)) count(severity_of(code));
}

void FindingPrinter::count(Severity severity) {
  switch (severity) {
    case Severity::kError:
      ++counts_.errors;
      return;
    case Severity::kWarning:
      ++counts_.warnings;
      return;
    case Severity::kNote:
      ++counts_.notes;
      return;
  }
}

FindingPrinter::Fold& FindingPrinter::fold_of(const FindingView& f) {
  for (Fold& fold : folds_) {
    if (fold.file == f.file && fold.code == f.code) return fold;
  }
  return folds_.emplace_back(Fold{f.file, f.code, 0, false});
}

void FindingPrinter::finding(const FindingView& f) {
  const std::size_t at = index_++;
  const bool folded = rules_.fold && code_entry(f.code).folded;
  if (replaying_) {
    if (at < held_from_) return;  // written in the first reading
    if (!folded) {
      write(f, {});
      return;
    }
    Fold& fold = fold_of(f);
    if (fold.printed) return;
    fold.printed = true;
    write(f, fold.count > 1 ? more_like_it(fold.count - 1) : std::string());
    return;
  }
  if (folded) {
    if (fold_of(f).count++ == 0) count(f.code);
    if (held_from_ == kNone) held_from_ = at;
    return;
  }
  count(f.code);
  if (held_from_ == kNone) write(f, {});
}

void FindingPrinter::write(const FindingView& f, std::string_view suffix) {
  if (ignored(f.code)) return;
  write(rules_.files[f.file], severity_of(f.code), f.line, f.column, f.code, f.message, suffix);
}

void FindingPrinter::print(const Finding& f) {
  if (ignored(f.code)) return;
  count(f.severity);
  write(f.file, f.severity, f.line, f.column, f.code, f.message, {});
}

void FindingPrinter::begin_replay() {
  replaying_ = true;
  index_ = 0;
}

void FindingPrinter::write(std::string_view name, Severity severity, long line, long column, Code code,
                           std::string_view message, std::string_view suffix) {
  if (first_file_.empty()) first_file_ = name;
  std::string_view whole = message;
  if (!suffix.empty()) {
    joined_.assign(message).append(suffix);
    whole = joined_;
  }
  text_.clear();
  switch (rules_.form) {
    case FindingForm::kGcc:
      if (!rules_.colour) {
        // Straight into the pending text: a check may write a line every few records.
        char* const to = room(gcc_room(name, whole, code));
        pending_ = static_cast<std::size_t>(write_gcc(to, name, line, column, severity, code, whole) - buf_.data());
        break;
      }
      append_gcc(text_, name, line, column, severity, code, whole, true);
      break;
    case FindingForm::kJson:
      text_.append(written_ == 0 ? "[\n" : ",\n");
      append_indented(text_, json_finding(name, line, column, severity, code, whole), 2);
      break;
    case FindingForm::kSarif:
      if (written_ == 0) {
        const SarifParts& parts = sarif_parts();
        text_.append(std::string_view(parts.whole).substr(0, parts.results_at + 1)).append("\n");
      } else {
        text_.append(",\n");
      }
      append_indented(text_, sarif_result(name, line, column, severity, code, whole), kResultIndent);
      break;
  }
  if (!text_.empty()) {
    std::memcpy(room(text_.size()), text_.data(), text_.size());
    pending_ += text_.size();
  }
  ++written_;
  if (pending_ >= kFlushAt) flush();
}

char* FindingPrinter::room(std::size_t n) {
  if (pending_ + n > buf_.size()) {
    flush();
    if (n > buf_.size()) buf_.resize(n);
  }
  return buf_.data() + pending_;
}

void FindingPrinter::flush() {
  if (pending_ == 0) return;
  out_.write(std::string_view(buf_.data(), pending_));
  pending_ = 0;
}

void FindingPrinter::end() {
  flush();
  switch (rules_.form) {
    case FindingForm::kGcc:
      return;
    case FindingForm::kJson:
      out_.write(written_ == 0 ? "[]\n" : "\n]\n");
      return;
    case FindingForm::kSarif: {
      const SarifParts& parts = sarif_parts();
      if (written_ == 0) {
        out_.write(parts.whole);
        return;
      }
      // The line end and indent, then the rest of the whole log, written
      // apart (g++ 12 warns falsely of an overlap when the two are joined).
      text_.assign(kResultIndent - 1, ' ');
      text_[0] = '\n';
      out_.write(text_);
      out_.write(std::string_view(parts.whole).substr(parts.results_at + 1));
      return;
    }
  }
}

}  // namespace tool
