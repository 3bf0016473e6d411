// findings.h - what `check` finds, in one form for help sources and help
// libraries: the finding, the table of codes (each with its severity, title
// and fix, from which the man page and the reference are written), the
// checks of a source held in memory and of an open library, and the output
// forms that editors and CI read (gcc lines, JSON, SARIF 2.1.0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/reading/display_text.h"
#include "tool/reading/library.h"

namespace tool {

enum class Severity { kError, kWarning, kNote };

// Every kind of finding, in the order of the documentation. The code table
// (finding_codes()) gives each its name, severity and texts, one entry per
// code in this order.
enum class Code {
  kWindowLineNotNumbers,
  kWindowLineCut,
  kSpelledTerminator,
  kBlankLine,
  kCommentInRecords,
  kKeyNotNumbers,
  kDuplicateKey,
  kCornerOutOfRange,
  kWindowNoSize,
  kWindowOffScreen,
  kTextTooTall,
  kTextTooWide,
  kControlByte,
  kUnshowableByte,
  kUtf8Text,
  kUnfinishedRecord,
  kNoRecords,
  kTextNearLimit,
  kStoreNearLimit,
  kRefused,
  kNotUtf8,
  kNotInCodePage,
  kColumnMissing,
  kTableSize,
  kRecordLength,
  kDeletedRecord,
  kEmptyKey,
  kCellNotNumber,
  kTextOutsideStore,
  kTextOverlap,
  kStoreGap,
  kMaxLineLen,
  kIndexFileLeft,
  kCount,  // not a code: how many there are
};

// "error", "warning", "note".
std::string_view severity_name(Severity severity);

struct Finding {
  std::string file;  // as given: "SHOP.hlp", "SHOP/helptext.dbf", "-" for standard input
  long line = 0;     // 1-based line of a source; a library's record number; 0 for the file as a whole
  long column = 1;   // 1-based byte column within the line (1 for a record or a file)
  Severity severity = Severity::kError;
  Code code = Code::kRefused;
  std::string message;  // one sentence or two; quoted source bytes in caret notation
};

// A finding as the checks hand it on, as it is found: its file as an index
// into the names the caller keeps (a help source's findings are all of
// file 0; a library's are of 0 its help table, 1 its text store, 2 its
// index file), its message valid for the call only.
struct FindingView {
  std::uint32_t file = 0;
  long line = 0;
  long column = 1;
  Code code = Code::kRefused;
  std::string_view message;
};

// Where the checks hand their findings, one at a time, in the order the
// output forms give them.
class FindingSink {
 public:
  virtual void finding(const FindingView& finding) = 0;

 protected:
  ~FindingSink() = default;
};

// The index of each file of a library in its findings.
enum LibraryFile : std::uint32_t { kTableFile = 0, kStoreFile = 1, kIndexFile = 2 };

// One kind of finding. Its code stays the same from release to release.
struct FindingCode {
  Code code;
  std::string_view name;  // as the output forms give it, e.g. "duplicate-key"
  Severity severity;
  std::string_view title;    // a line: what is wrong
  std::string_view fix;      // how to mend it, in plain words
  std::string_view example;  // a source or library that draws it, as the man page shows it
  bool folded = false;       // repeats are given once for the file, with a count
};

// Every code, in the order of the documentation.
std::span<const FindingCode> finding_codes();
const FindingCode& code_entry(Code code);
// The entry of the code named `name`, nullptr for an unknown name.
const FindingCode* find_code(std::string_view name);
// The usage message of the first of `codes` that names no code, with the
// nearest code ("build: --ignore blank-lines: no such code: did you mean
// 'blank-line'? ..."); "" when every one names a code.
std::string unknown_code(const std::string& command, const std::vector<std::string>& codes);

// Findings by line, then column, then the order in which they were found.
void sort_findings(std::vector<Finding>& findings);
// Of the findings of a folded code in a file, keeps the first, which then
// says how many more there were.
void fold_repeats(std::vector<Finding>& findings);
// What the first finding of a folded code says after its words when
// `more` others like it are left out: " (and 3 more like it in this file)".
std::string more_like_it(std::size_t more);

// The checks of a help source of these bytes, named `file` in the findings:
// the source is compiled as stage one compiles it (nothing is written) and
// each record is looked at as it is compiled. The findings come back
// sorted, with repeats of a folded code given once with a count.
std::vector<Finding> check_source_bytes(std::string_view bytes, const std::string& file, TextDecoder& decoder);

// The checks of an open help library, sorted and folded as above: findings
// on helptext.dbf carry the record number as their line. False after a
// message on standard error when a file of the library cannot be read
// (`findings` then holds what was found before).
bool check_library(OpenLibrary& lib, TextDecoder& decoder, std::vector<Finding>& findings);

// ==== Output forms ====

struct FindingCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t notes = 0;
};
FindingCounts count_findings(const std::vector<Finding>& findings);

// "FILE:LINE:COL: SEVERITY: MESSAGE [CODE]" and a line end; with colour, the
// place in bold and the severity in its colour (ANSI escapes).
std::string format_gcc(const Finding& finding, bool colour);
void append_gcc(std::string& out, std::string_view file, long line, long column, Severity severity, Code code,
                std::string_view message, bool colour);
// The room a gcc line without colour takes at the most, and the line
// written at `to`, which has that room: the end of what was written.
std::size_t gcc_room(std::string_view file, std::string_view message, Code code);
char* write_gcc(char* to, std::string_view file, long line, long column, Severity severity, Code code,
                std::string_view message);
// "3 errors, 1 warning in SHOP.hlp" (notes too when there are any); "no
// findings in SHOP.hlp" for none. No line end.
std::string format_summary(const FindingCounts& counts, std::string_view file);
// The code table as a JSON array of objects with code, severity, title,
// fix and example.
std::string format_codes_json();
// One finding as an object with file, line, column, severity, code and
// message, as the JSON form gives each (pretty, at the left margin).
std::string json_finding(std::string_view file, long line, long column, Severity severity, Code code,
                         std::string_view message);
// A SARIF 2.1.0 log of one run (tool.driver.name "tavrelh", every code a
// rule) whose results are empty, and one finding as a result of it: the
// SARIF form is this log with its results in place (finding_output.h).
std::string sarif_skeleton();
std::string sarif_result(std::string_view file, long line, long column, Severity severity, Code code,
                         std::string_view message);

}  // namespace tool
