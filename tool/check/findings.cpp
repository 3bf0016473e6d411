// findings.cpp - the table of finding codes, their order and folding, and
// the output forms.
#include "tool/check/findings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/decimal.h"
#include "platform/terminal_sequences.h"
#include "tool/check/artifact_uri.h"
#include "tool/cli/suggest.h"

namespace tool {

namespace {

using S = Severity;

// The documentation lists the codes in this order: the source's structure
// first (what shifts or swallows lines), then keys, windows and texts, then
// limits, then what only a library can show.
constexpr std::array<FindingCode, static_cast<std::size_t>(Code::kCount)> kCodes = {
    FindingCode{Code::kWindowLineNotNumbers, "window-line-not-numbers", S::kError,
                "a window line that is not four numbers",
                "Put the window line top,left,rows,cols right after the key line, each number in two characters at "
                "the most. A line of text there means the window line was forgotten: the record keeps the window "
                "of the record before it and loses that line of text.",
                "1,2,1 Customer\nType the customer\nnumber here.\n^A"},
    FindingCode{Code::kWindowLineCut, "window-line-cut", S::kError,
                "a window line that reads differently in its first 11 characters",
                "Write the four numbers without blanks (6,12,5,36): only the first 11 characters of a window line "
                "count, and what the cut keeps is the window.",
                "1,2,1\n6, 12, 5, 36\nText.\n^A"},
    FindingCode{Code::kSpelledTerminator, "spelled-terminator", S::kError,
                "a line that spells a terminator instead of holding byte 1",
                "Replace the characters with the byte 1 (Ctrl-A; in vim Ctrl-V Ctrl-A, in Emacs C-q C-a). A line "
                "that only spells it is text, and the record swallows the next one.",
                "1,2,1\n5,10,4,30\nText.\n^A (typed as the two characters ^ and A)"},
    FindingCode{Code::kBlankLine, "blank-line", S::kError, "a blank line between records",
                "Delete the blank line. Between records it is read as a key line, the key line below it as the "
                "window line, and every line of the record shifts by one. Blank lines within a text are fine.",
                "1,2,1\n5,10,4,30\nText.\n^A\n\n1,2,2\n5,10,4,30\nText.\n^A"},
    FindingCode{Code::kCommentInRecords, "comment-in-records", S::kError, "a '*' comment line after the first record",
                "Move the comment above the first key line, or delete it: only the lines before the first record "
                "are comments. After it, a '*' line is read as a key line and the record shifts by one line.",
                "1,2,1\n5,10,4,30\nText.\n^A\n* customer fields\n1,2,2\n5,10,4,30\nText.\n^A"},
    FindingCode{Code::kKeyNotNumbers, "key-not-numbers", S::kError, "a key that is not three numbers",
                "Write the key as three unsigned numbers viewset,window,field of at most 2, 4 and 3 digits, "
                "before the first blank or TAB of the key line.",
                "HELP\n5,10,4,30\nText.\n^A"},
    FindingCode{Code::kDuplicateKey, "duplicate-key", S::kError, "a key given to two records",
                "Give one of the records another key: the application finds only the first record with a key.",
                "1,2,1\n5,10,4,30\nA.\n^A\n1,2,1\n5,10,4,30\nB.\n^A"},
    FindingCode{Code::kCornerOutOfRange, "corner-out-of-range", S::kError, "a window corner outside 0 to 99",
                "Keep each corner of the window between 0 and 99: the help table holds two digits for each, and "
                "the screen is 80 x 25 anyway.",
                "1,2,1\n99,1,21,10\nText.\n^A"},
    FindingCode{Code::kWindowNoSize, "window-no-size", S::kError, "a window of no size",
                "Give the window at least one row and one column; rows and columns count the frame, so a window "
                "that shows one line of text needs 3 rows.",
                "1,2,1\n5,10,0,30\nText.\n^A"},
    FindingCode{Code::kWindowOffScreen, "window-off-screen", S::kWarning, "a window off the 80 x 25 screen",
                "Keep top + rows - 1 at most 24 and left + cols - 1 at most 79 (rows 0 to 24, columns 0 to 79).",
                "1,2,1\n20,70,9,20\nText.\n^A"},
    FindingCode{Code::kTextTooTall, "text-too-tall", S::kWarning, "a text taller than the window's inside",
                "Make the window taller (rows: the text's lines plus 2 for the frame) or shorten the text; the "
                "lines below the inside are not shown.",
                "1,2,1\n5,10,3,30\nLine one.\nLine two.\n^A"},
    FindingCode{Code::kTextTooWide, "text-too-wide", S::kWarning, "a text line wider than the window's inside",
                "Make the window wider (cols: the longest line plus 2 for the frame) or break the line; what lies "
                "past the inside is cut off.",
                "1,2,1\n5,10,3,10\nA line of 20 chars.\n^A"},
    FindingCode{Code::kControlByte, "control-byte", S::kWarning, "a control byte in a text",
                "Remove the byte or replace it by blanks (a TAB is not expanded): the screen shows no character "
                "for it.",
                "1,2,1\n5,10,3,30\nA^IB\n^A"},
    FindingCode{Code::kUnshowableByte, "unshowable-byte", S::kWarning, "a byte the code page cannot show",
                "Replace the byte by a character of the code page, or give the code page the application uses "
                "with --codepage.",
                "(with --codepage 1252) a text holding the byte 0x81"},
    FindingCode{Code::kUtf8Text, "utf8-text", S::kNote, "a text that looks like UTF-8 in a code page that is not",
                "Give --source-encoding utf-8 to convert the UTF-8 source into the code page, or --codepage utf-8 "
                "when the application shows UTF-8 itself; otherwise save the source in the application's code "
                "page (437 by default).",
                "1,2,1\n5,10,3,30\nCafe with an accent, saved as UTF-8\n^A", true},
    FindingCode{Code::kUnfinishedRecord, "unfinished-record", S::kError,
                "a record not finished at the end of the source",
                "End the last text with a terminator line, a line that begins with the byte 1 (Ctrl-A).",
                "1,2,1\n5,10,4,30\nText."},
    FindingCode{Code::kNoRecords, "no-records", S::kError, "a help source without a record",
                "Write the records below the comment lines: each a key line, a window line, its text and a "
                "terminator line. A source that is empty, or holds only '*' comment lines, gives a library "
                "without any help.",
                "* customer fields, to be written"},
    FindingCode{Code::kTextNearLimit, "text-near-limit", S::kNote, "a text near the limit of 32767 bytes",
                "Split the text into two records before it grows past 32767 bytes, which stage one refuses.",
                "a text of 400 lines of 73 characters (29998 bytes)"},
    FindingCode{Code::kStoreNearLimit, "store-near-limit", S::kNote, "a text store near the limit of 9999999 bytes",
                "Split the help texts over two applications before the store grows past 9999999 bytes, which "
                "stage one refuses.",
                "a source whose texts come to 9,500,000 bytes"},
    FindingCode{Code::kRefused, "refused", S::kError, "what stage one refuses",
                "Shorten what the finding names: a line holds at most 1999 characters, a text line 999, a text "
                "32767 bytes and the text store 9999999. Stage one stops there and builds no library.",
                "1,2,1\n5,10,4,30\n(a text line of 1000 characters)\n^A"},
    FindingCode{Code::kNotUtf8, "not-utf8", S::kError, "bytes that are not UTF-8 in a source read as UTF-8",
                "Given the option --source-encoding utf-8, tavrelh reads the source as UTF-8. Save it as "
                "UTF-8, or leave the option out for a source already in the library's code page.",
                "1,2,1\n5,10,4,30\nCaf(byte 0xE9)\n^A"},
    FindingCode{Code::kNotInCodePage, "not-in-code-page", S::kError, "a character that the library's code page lacks",
                "Given the option --source-encoding utf-8, tavrelh converts the source into the code page "
                "that the option --codepage names (437 by default). Write the character another way, or choose a "
                "code page that has it.",
                "1,2,1\n5,10,4,30\nPrice 5 (a euro sign, U+20AC)\n^A"},
    FindingCode{Code::kColumnMissing, "column-missing", S::kError, "a help table without one of its ten columns",
                "Build the library again with tavrelh1: the application reads the ten columns by name.",
                "a helptext.dbf without the column MaxLineLen"},
    FindingCode{Code::kTableSize, "table-size", S::kError, "a help table whose record count disagrees with its size",
                "Build the library again with tavrelh1: the table was cut short or written over.",
                "a helptext.dbf whose header counts 3 records while the file holds 2"},
    FindingCode{Code::kRecordLength, "record-length", S::kWarning,
                "a help table whose header and columns disagree on the record length",
                "Build the library again with tavrelh1, or save the table again with the program that wrote it: "
                "other readers may lay its records out otherwise.",
                "a header record length of 34 bytes for columns of 33"},
    FindingCode{Code::kDeletedRecord, "deleted-record", S::kWarning, "a record marked deleted",
                "Build the library again with tavrelh1, or pack the table: the application may still show it.",
                "a record whose deletion flag is '*'"},
    FindingCode{Code::kEmptyKey, "empty-key", S::kError, "a record with an empty key",
                "Look for a blank line before the record's key line in the help source: the blank line gave the "
                "empty key, and the key line became the window line.",
                "a record whose Viewset is blank (from a blank line before 1,2,4 in the source)"},
    FindingCode{Code::kCellNotNumber, "cell-not-number", S::kError, "a window or text cell that holds no number",
                "Build the library again with tavrelh1: the cell was written by something else.",
                "a RightDnCol that holds 'x'"},
    FindingCode{Code::kTextOutsideStore, "text-outside-store", S::kError, "a text that lies outside the text store",
                "Build the library again with tavrelh1: the text store and the table do not belong together.",
                "HelpTextP 35 and HelpTextL 10 in a text store of 41 bytes"},
    FindingCode{Code::kTextOverlap, "text-overlap", S::kWarning, "a text that overlaps the text of another record",
                "Build the library again with tavrelh1 if the records were edited by hand.",
                "record 2's text at byte 25 while record 1's ends at byte 30"},
    FindingCode{Code::kStoreGap, "store-gap", S::kWarning, "bytes of the text store that belong to no record",
                "Build the library again with tavrelh1 if the store or the table was edited by hand.",
                "a text store of 50 bytes whose texts end at byte 40"},
    FindingCode{Code::kMaxLineLen, "max-line-len", S::kWarning, "a MaxLineLen that disagrees with the text",
                "Build the library again with tavrelh1: the application sizes the text by MaxLineLen.",
                "MaxLineLen 10 for a text whose longest line has 6 bytes"},
    FindingCode{Code::kIndexFileLeft, "index-file-left", S::kError, "an index file left beside the library",
                "Run tavrelh build (or tavrelh1) again: a build or stage two did not finish, and the text store "
                "and the help table may not belong together.",
                "SHOP.hl2 beside the library SHOP after tavrelh2 was stopped"},
};

// Each code's entry stands at the code's place in the enum.
constexpr bool in_code_order() {
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (kCodes[i].code != static_cast<Code>(i)) return false;
  }
  return true;
}
static_assert(in_code_order(), "the code table holds every code once, in the order of enum Code");

std::string_view severity_colour(Severity s) {
  switch (s) {
    case Severity::kError:
      return platform::vt::kErrorColour;
    case Severity::kWarning:
      return platform::vt::kWarningColour;
    case Severity::kNote:
      return platform::vt::kNoteColour;
  }
  return "";
}

// The singular is for exactly 1, so 0 would read "0 errors"; format_summary() leaves out zero
// counts before it gets here.
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// These words are more than display text: they appear in the gcc lines, as "severity" in the JSON
// and as "level" in SARIF, where error, warning and note are fixed values of the format. Renaming
// one changes what other programs read.
std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  // Reached only by a value outside the enumeration, which then counts as the gravest kind.
  return "error";
}

// A view of the constant table, valid for the whole run, in the table's own order; the lists of
// codes show them in that order.
std::span<const FindingCode> finding_codes() { return kCodes; }

const FindingCode& code_entry(Code code) { return kCodes[static_cast<std::size_t>(code)]; }

const FindingCode* find_code(std::string_view name) {
  for (const FindingCode& c : kCodes) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string unknown_code(const std::string& command, const std::vector<std::string>& codes) {
  const auto code =
      std::find_if(codes.begin(), codes.end(), [](const std::string& c) { return find_code(c) == nullptr; });
  if (code == codes.end()) return {};
  std::vector<std::string> names;
  names.reserve(kCodes.size());
  for (const FindingCode& c : kCodes) names.emplace_back(c.name);
  const std::optional<std::string> meant = nearest(*code, names);
  return command + ": --ignore " + *code + ": no such code" + (meant ? ": did you mean '" + *meant + "'?" : "") +
         " (tavrelh check --list-codes lists them)";
}

// Orders by file, then line, then column. Files are not put in alphabetical order, so the output
// follows the order in which they were checked.
void sort_findings(std::vector<Finding>& findings) {
  // Files keep the order of their first finding.
  std::unordered_map<std::string, std::size_t> rank;
  // rank.size() is taken before the insertion, so new files get 0, 1, 2 and so on, while a file
  // already known keeps its number. Findings for b, a, b give b rank 0 and a rank 1.
  for (const Finding& f : findings) rank.try_emplace(f.file, rank.size());
  // The sort must be stable: findings at the same place, such as several about one record, stay in
  // the order in which the checks reported them.
  std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
    // Every file was entered in the loop above, so these lookups never add an entry while the sort
    // is running.
    const std::size_t ra = rank[a.file];
    const std::size_t rb = rank[b.file];
    if (ra != rb) return ra < rb;
    if (a.line != b.line) return a.line < b.line;
    return a.column < b.column;
  });
}

// Findings of a folded code after its first in a file are dropped, and the
// first says how many there were.
void fold_repeats(std::vector<Finding>& findings) {
  std::unordered_map<std::string, std::size_t> count;
  for (const Finding& f : findings) {
    const FindingCode& c = code_entry(f.code);
    if (c.folded) ++count[f.file + '\n' + std::string(c.name)];
  }
  std::vector<Finding> kept;
  std::unordered_map<std::string, bool> seen;
  for (Finding& f : findings) {
    const auto it = count.find(f.file + '\n' + std::string(code_entry(f.code).name));
    if (it != count.end() && it->second > 1) {
      bool& first_seen = seen[it->first];
      if (first_seen) continue;
      first_seen = true;
      f.message += more_like_it(it->second - 1);
    }
    kept.push_back(std::move(f));
  }
  findings = std::move(kept);
}

std::string more_like_it(std::size_t more) { return " (and " + std::to_string(more) + " more like it in this file)"; }

// Counts the list as it stands: after folding, a whole group counts as one. run_check() takes its
// exit code from errors plus warnings, so notes alone still end as fine.
FindingCounts count_findings(const std::vector<Finding>& findings) {
  FindingCounts n;
  for (const Finding& f : findings) {
    if (f.severity == Severity::kError) ++n.errors;
    if (f.severity == Severity::kWarning) ++n.warnings;
    if (f.severity == Severity::kNote) ++n.notes;
  }
  return n;
}

namespace {

// The digits of `value` at `out` (room for 24); how many.
std::size_t decimal(long value, char* out) {
  if (value >= INT32_MIN && value <= INT32_MAX) return common::format_decimal(static_cast<std::int32_t>(value), out);
  return static_cast<std::size_t>(std::to_chars(out, out + 24, value).ptr - out);
}

}  // namespace

void append_gcc(std::string& out, std::string_view file, long line, long column, Severity severity, Code code,
                std::string_view message, bool colour) {
  // ":LINE:COLUMN:", each number in a buffer of its own (g++ 12 sees a
  // write past one shared buffer that cannot happen, and warns).
  char line_digits[24];
  char column_digits[24];
  const char* line_end = std::to_chars(std::begin(line_digits), std::end(line_digits), line).ptr;
  const char* column_end = std::to_chars(std::begin(column_digits), std::end(column_digits), column).ptr;
  const auto append_place = [&] {
    out.append(file)
        .append(":")
        .append(line_digits, static_cast<std::size_t>(line_end - line_digits))
        .append(":")
        .append(column_digits, static_cast<std::size_t>(column_end - column_digits));
    out.append(":");
  };
  if (colour) {
    out.append(platform::vt::kPlaceColour);
    append_place();
    out.append(platform::vt::kReset).append(" ");
    out.append(severity_colour(severity)).append(severity_name(severity)).append(":").append(platform::vt::kReset);
  } else {
    append_place();
    out.append(" ").append(severity_name(severity)).append(":");
  }
  out.append(" ").append(message).append(" [").append(code_entry(code).name).append("]\n");
}

std::size_t gcc_room(std::string_view file, std::string_view message, Code code) {
  // Two numbers of 20 digits and a sign, the longest severity's name, and
  // ":", ":", ": ", ": ", " [", "]\n".
  return file.size() + message.size() + code_entry(code).name.size() + std::size_t{2} * 21 + 7 + 10;
}

char* write_gcc(char* to, std::string_view file, long line, long column, Severity severity, Code code,
                std::string_view message) {
  const auto put = [&to](std::string_view piece) {
    std::memcpy(to, piece.data(), piece.size());
    to += piece.size();
  };
  put(file);
  *to++ = ':';
  to += decimal(line, to);
  *to++ = ':';
  to += decimal(column, to);
  *to++ = ':';
  *to++ = ' ';
  put(severity_name(severity));
  *to++ = ':';
  *to++ = ' ';
  put(message);
  *to++ = ' ';
  *to++ = '[';
  put(code_entry(code).name);
  *to++ = ']';
  *to++ = '\n';
  return to;
}

std::string format_gcc(const Finding& f, bool colour) {
  std::string out;
  append_gcc(out, f.file, f.line, f.column, f.severity, f.code, f.message, colour);
  return out;
}

// Kinds with a count of 0 are left out: 2 errors, no warnings and 1 note give "2 errors, 1 note in
// shop.hlp". Unlike format_gcc(), it adds no line break at the end.
std::string format_summary(const FindingCounts& n, std::string_view file) {
  std::vector<std::string> parts;
  if (n.errors > 0) parts.push_back(plural(n.errors, "error", "errors"));
  if (n.warnings > 0) parts.push_back(plural(n.warnings, "warning", "warnings"));
  if (n.notes > 0) parts.push_back(plural(n.notes, "note", "notes"));
  std::string out;
  // The separator goes before every part but the first, so no comma is left at the end.
  for (std::size_t i = 0; i < parts.size(); ++i) out.append(i == 0 ? "" : ", ").append(parts[i]);
  // With nothing counted the sentence still needs a subject: "no findings in shop.hlp".
  if (parts.empty()) out = "no findings";
  out.append(" in ").append(file);
  return out;
}

namespace {

// Messages quote source bytes in caret notation, but a byte of 0x80 and
// above may be no UTF-8: the JSON strings hold such bytes as U+FFFD.
std::string dump(const nlohmann::json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string format_codes_json() {
  nlohmann::json out = nlohmann::json::array();
  for (const FindingCode& c : kCodes) {
    out.push_back({{"code", c.name},
                   {"severity", severity_name(c.severity)},
                   {"title", c.title},
                   {"fix", c.fix},
                   {"example", c.example}});
  }
  return dump(out);
}

std::string sarif_skeleton() {
  nlohmann::json rules = nlohmann::json::array();
  for (const FindingCode& c : kCodes) {
    rules.push_back({{"id", c.name},
                     {"shortDescription", {{"text", c.title}}},
                     {"help", {{"text", c.fix}}},
                     {"defaultConfiguration", {{"level", severity_name(c.severity)}}}});
  }
  const nlohmann::json log = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs", nlohmann::json::array(
                   {{{"tool", {{"driver", {{"name", "tavrelh"}, {"version", TAVREL_VERSION}, {"rules", rules}}}}},
                     {"results", nlohmann::json::array()}}})}};
  return dump(log);
}

std::string sarif_result(std::string_view file, long line, long column, Severity severity, Code code,
                         std::string_view message) {
  nlohmann::json location = {{"physicalLocation", {{"artifactLocation", {{"uri", artifact_uri(file)}}}}}};
  if (line >= 1) location["physicalLocation"]["region"] = {{"startLine", line}, {"startColumn", std::max(1L, column)}};
  nlohmann::json result = {{"ruleId", code_entry(code).name},
                           {"level", severity_name(severity)},
                           {"message", {{"text", message}}},
                           {"locations", nlohmann::json::array({location})}};
  result["ruleIndex"] = static_cast<std::size_t>(code);  // the rules stand in the order of the codes
  return result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_finding(std::string_view file, long line, long column, Severity severity, Code code,
                         std::string_view message) {
  const nlohmann::json out = {{"file", file},
                              {"line", line},
                              {"column", column},
                              {"severity", severity_name(severity)},
                              {"code", code_entry(code).name},
                              {"message", message}};
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tool
