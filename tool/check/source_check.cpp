// source_check.cpp - findings about a help source, record by record, as
// stage one's own compilation hands each record over.
//
// A mistake that misplaces lines (a blank line or a '*' line between
// records, a forgotten window line, a spelled-out terminator, a window line
// whose cut reads otherwise) is said once, where it is; what follows from it
// in the same record (a key that is no number, a text too tall for a window
// it was never meant for) is not said again.
#include <algorithm>
#include <unordered_map>

#include "common/caret.h"
#include "common/help_columns.h"
#include "common/help_key.h"
#include "stage1/compile.h"
#include "stage1/line_reader.h"
#include "stage1/numbers.h"
#include "stage1/warnings.h"
#include "tool/check/checks.h"
#include "tool/check/findings.h"
#include "tool/reading/window.h"

namespace tool {

namespace {

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Whether a line reads as a key line: three numbers and then a blank, a TAB
// or the end, the form of "1,2,4 Customer name".
bool looks_like_key(std::string_view line) { return common::is_help_key(common::key_of_line(line)); }

// For a key of three unsigned numbers that the help table cannot hold as
// written: each number with more digits than its column takes, as
// "Viewset 100 has 3 digits, more than the 2 of its column"; empty for any
// other key.
std::string numbers_too_long(std::string_view key) {
  std::string out;
  for (std::size_t cell = 0; cell < common::kKeyCells; ++cell) {
    const std::size_t comma = key.find(',');
    if ((comma == std::string_view::npos) != (cell + 1 == common::kKeyCells)) return {};
    const std::string_view number = key.substr(0, comma);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
    const common::HelpColumn& column = common::kHelpColumns[cell];
    if (number.size() > column.width) {
      out.append(out.empty() ? "" : ", ").append(column.name).append(" ").append(number);
      out.append(" has ").append(std::to_string(number.size())).append(" digits, more than the ");
      out.append(std::to_string(column.width)).append(" of its column");
    }
    key.remove_prefix(comma == std::string_view::npos ? key.size() : comma + 1);
  }
  return out;
}

bool has_letter(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// The spellings of a terminator that authors type when they mean byte 1:
// these may have a comment after them, as a terminator line may ...
constexpr std::string_view kSpelledTerminators[] = {"^A", "<Ctrl-A>", "<Ctrl+A>", "\\x01", "\\001"};
// ... and these, which are also words of a text, only alone on their line.
constexpr std::string_view kSpelledTerminatorWords[] = {"Ctrl-A", "Ctrl+A", "<SOH>", "SOH"};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] | 0x20) != (prefix[i] | 0x20)) return false;
  }
  return true;
}

// The spelling of a terminator that the line begins with (after blanks),
// with the column where it begins; empty when there is none.
std::pair<std::string_view, long> spelled_terminator(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return {};
  const std::string_view rest = line.substr(at);
  const std::string_view alone = rest.substr(0, rest.find_last_not_of(" \t") + 1);
  for (const std::string_view spelling : kSpelledTerminators) {
    if (!starts_with_nocase(rest, spelling)) continue;
    // "^A" must stand alone or before a blank: "^Abc" is more likely text.
    if (rest.size() > spelling.size() && rest[spelling.size()] != ' ' && rest[spelling.size()] != '\t') continue;
    return {rest.substr(0, spelling.size()), static_cast<long>(at) + 1};
  }
  for (const std::string_view word : kSpelledTerminatorWords) {
    if (alone.size() == word.size() && starts_with_nocase(alone, word)) return {alone, static_cast<long>(at) + 1};
  }
  return {};
}

// The first of the four comma-separated numbers of a window line without
// its blanks that has more than the two characters the reading takes (a
// sign counts as one); empty when there is none.
std::string_view wide_number(std::string_view packed) {
  for (int i = 0; i < 4 && !packed.empty(); ++i) {
    const std::size_t comma = packed.find(',');
    const std::string_view number = packed.substr(0, comma);
    const std::size_t digits_from = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    const bool numeric =
        number.size() > digits_from && std::all_of(number.begin() + static_cast<std::ptrdiff_t>(digits_from),
                                                   number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric && number.size() > 2) return number;
    if (!numeric || comma == std::string_view::npos) break;
    packed.remove_prefix(comma + 1);
  }
  return {};
}

std::string numbers_text(const stage1::WindowNumbers& n, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.append(i == 0 ? "" : ",").append(std::to_string(n[static_cast<std::size_t>(i)]));
  return out;
}

class SourceChecker final : public stage1::RecordHook {
 public:
  // `cut_short`: the source given ends where stage one refused the whole
  // one, so its last record ends there for want of lines, not by mistake.
  SourceChecker(const std::vector<std::string>& lines, std::string file, TextDecoder& decoder,
                std::vector<Finding>& out, bool cut_short = false)
      : lines_(lines), file_(std::move(file)), decoder_(decoder), out_(out), cut_short_(cut_short) {}

  void record(const stage1::CompiledRecord& r) override;
  void finding(long line, long column, Code code, std::string message) {
    out_.push_back(Finding{file_, line, column, code_entry(code).severity, code, std::move(message)});
  }

 private:
  // The line with this 1-based number, as the line buffer holds it.
  std::string_view line(long number) const {
    if (number < 1 || static_cast<std::size_t>(number) > lines_.size()) return {};
    return lines_[static_cast<std::size_t>(number - 1)];
  }
  // Findings that end the look at a record: what misplaced its lines.
  bool misplaced_lines(const stage1::CompiledRecord& r);
  bool misread_window(const stage1::CompiledRecord& r);
  bool swallowed_record(const stage1::CompiledRecord& r);
  void check_key(const stage1::CompiledRecord& r);
  void check_text(const stage1::CompiledRecord& r);
  std::string window_line_hint(const stage1::CompiledRecord& r, Code code);

  const std::vector<std::string>& lines_;
  std::string file_;
  TextDecoder& decoder_;
  std::vector<Finding>& out_;
  bool cut_short_;
  long records_ = 0;
  stage1::WindowNumbers window_{0, 0, 0, 0};      // the window numbers as stage one keeps them
  std::unordered_map<std::uint64_t, long> keys_;  // key -> its first key line
  bool store_noted_ = false;
};

bool SourceChecker::misplaced_lines(const stage1::CompiledRecord& r) {
  const std::string_view key_line = line(r.key_line);
  const std::string_view next = line(r.key_line + 1);
  if (is_blank(key_line)) {
    if (r.window_line == r.key_line || r.unfinished) {
      finding(r.key_line, 1, Code::kBlankLine,
              "blank line after the last record: it is read as the key line of one more record, which has no "
              "terminator; delete it");
    } else {
      finding(r.key_line, 1, Code::kBlankLine,
              "blank line between records: it is read as the key line of a record, and the key line below it, " +
                  common::caret_quoted(next) + ", as the window line; delete it");
    }
    return true;
  }
  if (records_ > 1 && key_line.front() == stage1::kCommentByte) {
    finding(r.key_line, 1, Code::kCommentInRecords,
            "comment line after the first record: " + common::caret_quoted(key_line) +
                " is read as a key line, and the line below it as the window line; move it above the first "
                "record, where comments belong");
    return true;
  }
  return false;
}

// The window line: four numbers in its first 11 characters, read as the
// whole line reads.
bool SourceChecker::misread_window(const stage1::CompiledRecord& r) {
  const stage1::WindowNumbers before = window_;
  const std::string_view text = line(r.window_line);
  const int read = stage1::read_window_numbers(text, window_);
  // The line without its blanks gives the numbers it spells.
  std::string packed;
  for (const char c : text) {
    if (c != ' ' && c != '\t') packed += c;
  }
  if (const std::string_view wide = wide_number(packed); !wide.empty()) {
    finding(r.window_line, 1, Code::kWindowLineNotNumbers,
            "window line " + common::caret_quoted(text) + " holds " + common::caret_quoted(wide) +
                ", a number of more than two characters: the numbers of a window line are read from two "
                "characters each, so the window is " +
                numbers_text(window_, 4) + " (top,left,rows,cols); give each number in two characters at the most");
    return true;
  }
  if (read < 4) {
    std::string why;
    // A key line where the window line belongs has its name after the
    // numbers, or the window line after it; three numbers alone are a
    // window line that lacks one.
    const std::string_view below = line(r.window_line + 1);
    stage1::WindowNumbers below_numbers = window_;
    const bool key_line =
        looks_like_key(text) && (common::key_of_line(text).size() < text.size() ||
                                 stage1::read_window_numbers(below, below_numbers) == 4);
    if (key_line) {
      why =
          "looks like a key line, not the four numbers top,left,rows,cols: a window line is missing above it, or "
          "a key line is doubled";
    } else if (read == 0 && has_letter(text)) {
      why =
          "is text, not the four numbers top,left,rows,cols: the window line is missing, so the record keeps "
          "the window of the record before (" +
          numbers_text(before, 4) + ") and loses this line of its text; insert the window line after the key line";
    } else {
      why = "gives " + std::to_string(read) +
            " of the four numbers top,left,rows,cols: the others are kept from "
            "the record before, which makes the window " +
            numbers_text(window_, 4) + (window_[2] < 1 || window_[3] < 1 ? ", a window of no size" : "");
    }
    finding(r.window_line, 1, Code::kWindowLineNotNumbers, "window line " + common::caret_quoted(text) + " " + why);
    return true;
  }
  stage1::WindowNumbers meant = window_;
  if (stage1::read_window_numbers(packed, meant) == 4 && meant != window_ && text.size() > stage1::kWindowChars) {
    finding(r.window_line, static_cast<long>(stage1::kWindowChars) + 1, Code::kWindowLineCut,
            "window line " + common::caret_quoted(text) + " counts only in its first 11 characters, " +
                common::caret_quoted(text.substr(0, stage1::kWindowChars)) + ", which give " +
                numbers_text(window_, 4) + " (top,left,rows,cols), not " + numbers_text(meant, 4) +
                "; write it without blanks, " + numbers_text(meant, 4));
    return true;
  }
  return false;
}

// A text line that spells the terminator: the record runs on to the next
// real terminator and takes in the records before it.
bool SourceChecker::swallowed_record(const stage1::CompiledRecord& r) {
  for (long i = 0; i < r.text_lines; ++i) {
    const long number = r.window_line + 1 + i;
    const auto [spelling, column] = spelled_terminator(line(number));
    if (spelling.empty()) continue;
    const long taken = r.text_lines - i - 1;
    std::string rest = r.unfinished ? "the record runs on to the end of the source"
                                    : "the record runs on to the terminator on line " +
                                          std::to_string(r.window_line + 1 + r.text_lines);
    if (taken > 0)
      rest += " and takes in the " + std::to_string(taken) + (taken == 1 ? " line" : " lines") + " after this one";
    finding(number, column, Code::kSpelledTerminator,
            "line " + common::caret_quoted(line(number)) + " spells a terminator with the characters " +
                common::caret_quoted(spelling) + ", but a terminator line begins with the byte 1 (Ctrl-A): " + rest);
    return true;
  }
  return false;
}

void SourceChecker::check_key(const stage1::CompiledRecord& r) {
  if (const auto why = stage1::key_warning(r)) {
    // Three numbers, one too long: say so, not that they are no numbers.
    constexpr std::string_view kNoNumbers = " is not three numbers: ";
    const std::string too_long = numbers_too_long(r.key);
    const std::size_t cut = why->find(kNoNumbers);
    if (too_long.empty() || cut == std::string::npos) {
      finding(r.key_line, 1, Code::kKeyNotNumbers, common::caret_notation(*why));
    } else {
      finding(r.key_line, 1, Code::kKeyNotNumbers,
              "key " + common::caret_quoted(r.key) + ": " + too_long + ": " + why->substr(cut + kNoNumbers.size()));
    }
    return;
  }
  const std::optional<common::HelpKey> numbers = common::parse_help_key(r.key);
  if (!numbers) return;
  const auto key = packed_key(numbers->viewset, numbers->window, numbers->field);
  if (!key) return;
  const auto [first, fresh] = keys_.try_emplace(*key, r.key_line);
  if (!fresh) {
    finding(r.key_line, 1, Code::kDuplicateKey,
            "key " + common::caret_notation(r.key) + " again (first on line " + std::to_string(first->second) +
                "): the application finds only the first record with it");
  }
}

// For a text too tall or too wide, what the window line should say,
// counting the frame's two rows and two columns.
std::string SourceChecker::window_line_hint(const stage1::CompiledRecord& r, Code code) {
  if (code == Code::kTextTooTall) {
    return ": give the window " + std::to_string(r.text_lines + 2) + " rows (the third number of its window line)";
  }
  if (code != Code::kTextTooWide) return {};
  std::size_t widest = 0;
  for (long i = 0; i < r.text_lines; ++i) {
    widest = std::max(widest, decoder_.characters(line(r.window_line + 1 + i)).size());
  }
  return ": give the window " + std::to_string(widest + 2) + " columns (the fourth number of its window line)";
}

void SourceChecker::check_text(const stage1::CompiledRecord& r) {
  std::string text;
  for (long i = 0; i < r.text_lines; ++i) {
    if (i > 0) text += "\r\n";
    text += line(r.window_line + 1 + i);
  }
  const Window window{r.corners[0], r.corners[1], r.corners[2], r.corners[3]};
  check_window_and_text(window, text, decoder_, [&](Code code, std::string m, long text_line, long column) {
    m += window_line_hint(r, code);
    if (text_line < 0) {
      finding(r.window_line, 1, code, std::move(m));
    } else {
      finding(r.window_line + 1 + text_line, column, code, std::move(m));
    }
  });
}

void SourceChecker::record(const stage1::CompiledRecord& r) {
  ++records_;
  const bool has_window_line = r.window_line != r.key_line;
  if (misplaced_lines(r)) {
    if (has_window_line) stage1::read_window_numbers(line(r.window_line), window_);
    return;
  }
  check_key(r);
  bool window_read = true;
  if (has_window_line) window_read = !misread_window(r);
  const bool swallowed = swallowed_record(r);
  if (window_read && has_window_line) {
    if (const auto why = stage1::window_warning(r)) finding(r.window_line, 1, Code::kCornerOutOfRange, *why);
    if (!swallowed) check_text(r);
  }
  if (r.len > kTextNearLimit) {
    finding(r.key_line, 1, Code::kTextNearLimit,
            "the text has " + std::to_string(r.len) + " bytes, near the 32767 that stage one takes at the most");
  }
  if (!store_noted_ && std::int64_t{r.offset} + r.len > kStoreNearLimit) {
    store_noted_ = true;
    finding(r.key_line, 1, Code::kStoreNearLimit,
            "with this record the text store reaches " + std::to_string(std::int64_t{r.offset} + r.len) +
                " bytes, near the 9999999 that stage one takes at the most");
  }
  if (r.unfinished && !swallowed && !cut_short_) {
    finding(r.key_line, 1, Code::kUnfinishedRecord,
            "the source ends inside this record: end its text with a terminator line, a line that begins with "
            "the byte 1 (Ctrl-A)");
  }
}

}  // namespace

std::vector<Finding> check_source_bytes(std::string_view bytes, const std::string& file, TextDecoder& decoder) {
  // The lines as stage one reads them, for the record checks to look at.
  std::vector<std::string> lines;
  {
    platform::TextReader reader(bytes);
    stage1::LineReader lines_in(reader);
    while (lines_in.next() != platform::LineStatus::kEnd) lines.emplace_back(lines_in.line());
  }
  // Compiles `source` as stage one does, with the record checks listening.
  const auto compile_checked = [&](std::string_view source, std::vector<Finding>& findings, bool cut_short) {
    platform::TextReader reader(source);
    std::string store_bytes;
    std::string index_bytes;
    platform::TextWriter store(&store_bytes);
    platform::TextWriter index(&index_bytes);
    SourceChecker checker(lines, file, decoder, findings, cut_short);
    return stage1::compile(reader, store, index, &checker);
  };
  std::vector<Finding> findings;
  const stage1::CompileResult result = compile_checked(bytes, findings, false);
  if (result.refusal != stage1::Refusal::kNone) {
    // Stage one never hands over the record it refuses; the lines before
    // the refused one, compiled alone, give that record's findings too (a
    // key that is no number, a blank line before it, a missing window line).
    std::string before;
    for (long i = 0; i + 1 < result.refusal_line && static_cast<std::size_t>(i) < lines.size(); ++i) {
      before.append(lines[static_cast<std::size_t>(i)]).append("\r\n");
    }
    findings.clear();
    compile_checked(before, findings, true);
    findings.push_back(Finding{file, result.refusal_line, 1, code_entry(Code::kRefused).severity, Code::kRefused,
                               std::string(stage1::refusal_reason(result.refusal)) +
                                   ": stage one refuses the source and stops here"});
  }
  sort_findings(findings);
  fold_repeats(findings);
  return findings;
}

}  // namespace tool
