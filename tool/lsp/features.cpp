// features.cpp - diagnostics, hover, symbols, folding and code actions of
// an open help source.
#include "tool/lsp/features.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/caret.h"
#include "common/help_key.h"
#include "tool/drawing/screen.h"
#include "tool/reading/record_view.h"

namespace tool::lsp {

using nlohmann::json;

namespace {

// LSP DiagnosticSeverity, SymbolKind.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityInformation = 3;
constexpr int kSymbolKey = 20;

json position_json(const Position& p) { return {{"line", p.line}, {"character", p.character}}; }

json range_json(const SourceText& s, std::size_t from, std::size_t to) {
  return {{"start", position_json(s.position_of(from))}, {"end", position_json(s.position_of(to))}};
}

int severity_of(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return kSeverityError;
    case Severity::kWarning:
      return kSeverityWarning;
    case Severity::kNote:
      return kSeverityInformation;
  }
  return kSeverityError;
}

// A finding's place: from its column to the end of its line (a finding on
// the file as a whole stands at its start).
std::pair<std::size_t, std::size_t> finding_span(const SourceText& s, const Finding& f) {
  if (f.line < 1) return {0, 0};
  return {s.offset_of(f.line, f.column), s.line_end(f.line)};
}

json diagnostic(const SourceText& s, const Finding& f, TextDecoder& decoder) {
  const auto [from, to] = finding_span(s, f);
  return {{"range", range_json(s, from, to)},
          {"severity", severity_of(f.severity)},
          {"code", code_entry(f.code).name},
          {"source", "tavrelh"},
          {"message", decoder.line(f.message)}};
}

// The same as JSON text, the code left out when there is none.
void append_diagnostic(std::string& out, const SourceText& s, std::size_t from, std::size_t to, int severity,
                       std::string_view code, std::string_view message) {
  out += '{';
  if (!code.empty()) {
    out += "\"code\":";
    append_json_string(out, code);
    out += ',';
  }
  out += "\"message\":";
  append_json_string(out, message);
  out += ",\"range\":";
  append_json_range(out, s.position_of(from), s.position_of(to));
  out += ",\"severity\":";
  append_json_number(out, severity);
  out += ",\"source\":\"tavrelh\"}";
}

bool printable_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Source bytes shown in the editor: caret notation for control bytes, the
// rest decoded from the code page (printable ASCII is the same in each).
std::string shown(std::string_view bytes, TextDecoder& decoder) {
  if (printable_ascii(bytes)) return std::string(bytes);
  return decoder.line(common::caret_notation(bytes));
}

// The same, appended to a JSON string.
void append_shown(std::string& out, std::string_view bytes, TextDecoder& decoder) {
  if (printable_ascii(bytes)) return append_json_chars(out, bytes);
  append_json_chars(out, shown(bytes, decoder));
}

// A fence longer than any run of backticks in the text.
std::string fence_for(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The rows of the screen from the one above the window to the one below
// it, trailing blanks cut.
std::string window_rows(const Screen& screen, const Window& window, long& first, long& last) {
  const std::string rows = plain_rows(screen);
  first = std::max(0L, window.top - 1);
  last = std::min(static_cast<long>(kScreenRows) - 1, window.bottom + 1);
  std::string out;
  std::size_t at = 0;
  for (long row = 0; row < kScreenRows && at < rows.size(); ++row) {
    const std::size_t lf = rows.find('\n', at);
    std::string line = rows.substr(at, lf - at);
    at = lf + 1;
    if (row < first || row > last) continue;
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// What the note in place of the findings left out says.
std::string left_out_message(std::size_t shown_count, const FindingCounts& counts, const std::string& file) {
  std::string parts;
  const auto part = [&](std::size_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!parts.empty()) parts += ", ";
    parts += plural(static_cast<long>(n), one, many);
  };
  part(counts.errors, "error", "errors");
  part(counts.warnings, "warning", "warnings");
  part(counts.notes, "note", "notes");
  const std::size_t more = counts.errors + counts.warnings + counts.notes;
  return plural(static_cast<long>(more), "more finding", "more findings") + " (" + parts + ") after the first " +
         std::to_string(shown_count) + " are not shown here: run `tavrelh check " + file + "` to see them all";
}

}  // namespace

void append_diagnostics(std::string& out, const Document& doc, TextDecoder& decoder, std::size_t cap) {
  const SourceText& s = doc.source();
  const FindingCounts all = doc.counts();
  const bool capped = cap > 0 && all.errors + all.warnings + all.notes > cap;
  // With a cap, one more than are shown: the first left out places the note.
  const std::vector<Finding> findings = doc.findings(0, LONG_MAX, capped ? cap : SIZE_MAX);
  const std::size_t shown_count = capped ? cap - 1 : findings.size();
  out += '[';
  FindingCounts shown;
  for (std::size_t i = 0; i < shown_count; ++i) {
    const Finding& f = findings[i];
    const auto [from, to] = finding_span(s, f);
    if (i > 0) out += ',';
    append_diagnostic(out, s, from, to, severity_of(f.severity), code_entry(f.code).name, decoder.line(f.message));
    (f.severity == Severity::kError ? shown.errors : f.severity == Severity::kWarning ? shown.warnings : shown.notes)++;
  }
  if (capped) {
    // One note at the first finding left out, as severe as the worst of them.
    const FindingCounts rest{all.errors - shown.errors, all.warnings - shown.warnings, all.notes - shown.notes};
    const int severity = rest.errors > 0 ? kSeverityError : rest.warnings > 0 ? kSeverityWarning : kSeverityInformation;
    const auto [from, to] = shown_count < findings.size() ? finding_span(s, findings[shown_count])
                                                          : std::pair<std::size_t, std::size_t>{0, 0};
    if (shown_count > 0) out += ',';
    append_diagnostic(out, s, from, to, severity, {}, left_out_message(shown_count, rest, file_name_of(doc.uri())));
  }
  out += ']';
}

json hover(const Document& doc, const Position& at, TextDecoder& decoder) {
  const SourceText& s = doc.source();
  const std::size_t offset = s.offset_of(at);
  const SourceRecord* r = doc.record_at(s.line_of(offset));
  if (r == nullptr) return nullptr;
  const Window window = r->window();
  std::string md = "**" + shown(doc.key_of(*r), decoder) + "** window " + window.text() +
                   " (top,left-bottom,right), text " + plural(r->text_lines, "line", "lines") + ", " +
                   plural(r->len, "byte", "bytes") + ", longest line " + std::to_string(r->longest) + "\n\n";
  const Screen screen = draw_window(window, screen_lines(doc.text_of(*r), decoder), FrameStyle::kBox);
  long first = 0;
  long last = -1;
  const std::string rows = window_rows(screen, window, first, last);
  if (first > last) {
    md += "Window " + window.text() + " lies off the 80 x 25 screen: nothing of it is drawn.\n";
  } else {
    const std::string fence = fence_for(rows);
    md += "Rows " + std::to_string(first) + " to " + std::to_string(last) + " of the 80 x 25 screen:\n\n" + fence +
          "text\n" + rows + fence + "\n";
    const std::string note = screen_note(window, screen);
    if (!note.empty()) md += "\n" + note;
  }
  const std::size_t line_start = s.line_start(s.line_of(offset));
  return {{"contents", {{"kind", "markdown"}, {"value", md}}},
          {"range", range_json(s, line_start, s.line_end(s.line_of(offset)))}};
}

void write_document_symbols(const Document& doc, bool hierarchical, TextDecoder& decoder,
                            const JsonPieces::Sink& sink) {
  const SourceText& s = doc.source();
  const std::string_view bytes = s.bytes();
  JsonPieces pieces(sink);
  std::string& out = pieces.text();
  out += '[';
  bool first = true;
  long line = 0;  // where the last record ended, in editor lines
  for (const SourceRecord& r : doc.records()) {
    const std::size_t start = s.line_start(r.key_line);
    const std::size_t line_end = s.line_end(r.key_line);
    const std::size_t key_end = std::min(start + r.key_len, line_end);
    // (A stage-one line begins an editor line too.)
    const Position at{s.editor_line_of(start, line), 0};
    const Position end = s.position_of(s.line_end(r.last_line), at.line);
    line = end.line;
    if (!first) out += ',';
    first = false;
    out += '{';
    if (hierarchical) {
      const std::string_view title = common::key_line_title(bytes.substr(key_end, line_end - key_end));
      out += "\"detail\":\"";
      append_json_chars(out, r.window().text());
      if (!title.empty()) {
        out += ' ';
        append_shown(out, title, decoder);
      }
      out += "\",\"kind\":";
      append_json_number(out, kSymbolKey);
    } else {
      out += "\"kind\":";
      append_json_number(out, kSymbolKey);
      out += ",\"location\":{\"range\":";
      append_json_range(out, at, end);
      out += ",\"uri\":";
      append_json_string(out, doc.uri());
      out += '}';
    }
    // Clients refuse a symbol without a name: a blank key line is named so.
    out += ",\"name\":\"";
    if (r.key_len == 0) {
      out += "(blank key line)";
    } else {
      append_shown(out, doc.key_of(r), decoder);
    }
    out += '"';
    if (hierarchical) {
      out += ",\"range\":";
      append_json_range(out, at, end);
      out += ",\"selectionRange\":";
      append_json_range(out, at, s.position_of(key_end, at.line));
    }
    out += '}';
    pieces.flush_if_full();
  }
  out += ']';
}

void write_folding_ranges(const Document& doc, const JsonPieces::Sink& sink) {
  const SourceText& s = doc.source();
  long line = 0;
  const auto line_at = [&](long stage_line) { return line = s.editor_line_of(s.line_start(stage_line), line); };
  JsonPieces pieces(sink);
  std::string& out = pieces.text();
  bool first = true;
  const auto range = [&](long start_line, long end_line, const char* kind) {
    out += first ? "[" : ",";
    first = false;
    out += "{\"endLine\":";
    append_json_number(out, end_line);
    out += ",\"kind\":\"";
    out += kind;
    out += "\",\"startLine\":";
    append_json_number(out, start_line);
    out += '}';
    pieces.flush_if_full();
  };
  const long first_key = doc.records().empty() ? s.line_count() + 1 : static_cast<long>(doc.records().front().key_line);
  if (first_key > 2) range(0, line_at(first_key - 1), "comment");
  for (const SourceRecord& r : doc.records()) {
    if (r.last_line > r.key_line) range(line_at(r.key_line), line_at(r.last_line), "region");
  }
  out += first ? "[]" : "]";
}

namespace {

// The line end the source uses: CR LF unless its first line ends in LF
// alone.
std::string line_end_of(const std::string& bytes) {
  const std::size_t lf = bytes.find('\n');
  return lf != std::string::npos && (lf == 0 || bytes[lf - 1] != '\r') ? "\n" : "\r\n";
}

struct Fix {
  std::string title;
  std::size_t from = 0;
  std::size_t to = 0;
  std::string text;  // UTF-8, as the editor's text holds it
};

std::optional<Fix> fix_for(const Document& doc, const Finding& f) {
  const SourceText& s = doc.source();
  const std::string& bytes = s.bytes();
  if (f.code == Code::kBlankLine) {
    // The whole line with its line end; the last line with the line end
    // before it.
    const std::size_t start = s.line_start(f.line);
    const std::size_t next = s.line_start(f.line + 1);
    if (next > start) return Fix{"Delete the blank line", start, next, ""};
    const std::size_t before = f.line > 1 ? s.line_end(f.line - 1) : start;
    return Fix{"Delete the blank line", before, s.line_end(f.line), ""};
  }
  if (f.code == Code::kSpelledTerminator) {
    const std::size_t at = s.offset_of(f.line, f.column);
    if (at + 2 > bytes.size() || bytes[at] != '^' || (bytes[at + 1] | 0x20) != 'a') return std::nullopt;
    return Fix{"Replace '^A' by the terminator byte 1 (Ctrl-A)", at, at + 2, "\x01"};
  }
  if (f.code == Code::kUnfinishedRecord) {
    // A record cut off after its key line would take the terminator for
    // its window line: only a record with its window line is finished so.
    const auto r = std::find_if(doc.records().begin(), doc.records().end(),
                                [&](const SourceRecord& x) { return static_cast<long>(x.key_line) == f.line; });
    if (r == doc.records().end() || r->window_line == r->key_line) return std::nullopt;
    const std::string eol = line_end_of(bytes);
    const bool ended = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
    return Fix{"Add the terminator line at the end", bytes.size(), bytes.size(), (ended ? "" : eol) + "\x01" + eol};
  }
  return std::nullopt;
}

}  // namespace

json code_actions(const Document& doc, long first_line, long last_line, TextDecoder& decoder) {
  const SourceText& s = doc.source();
  json out = json::array();
  // The stage-one lines that hold the editor lines first to last.
  const long first = s.line_of(s.offset_of(Position{first_line, 0}));
  const long last = s.line_of(s.offset_of(Position{last_line, LONG_MAX}));
  for (const Finding& f : doc.findings(first, last, SIZE_MAX)) {
    const long line = s.position_of(s.offset_of(f.line, f.column)).line;
    if (line < first_line || line > last_line) continue;
    const std::optional<Fix> fix = fix_for(doc, f);
    if (!fix) continue;
    json edit = {{"range", range_json(s, fix->from, fix->to)}, {"newText", fix->text}};
    out.push_back({{"title", fix->title},
                   {"kind", "quickfix"},
                   {"isPreferred", true},
                   {"diagnostics", json::array({diagnostic(s, f, decoder)})},
                   {"edit", {{"changes", {{doc.uri(), json::array({edit})}}}}}});
  }
  return out;
}

}  // namespace tool::lsp
