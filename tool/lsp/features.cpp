// features.cpp - diagnostics, hover, symbols, folding and code actions of
// an open help source.
#include "tool/lsp/features.h"

#include <algorithm>

#include "common/caret.h"
#include "common/help_key.h"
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
json finding_range(const SourceText& s, const Finding& f) {
  if (f.line < 1) return range_json(s, 0, 0);
  return range_json(s, s.offset_of(f.line, f.column), s.line_end(f.line));
}

json diagnostic(const SourceText& s, const Finding& f, TextDecoder& decoder) {
  return {{"range", finding_range(s, f)},
          {"severity", severity_of(f.severity)},
          {"code", code_entry(f.code).name},
          {"source", "tavrelh"},
          {"message", decoder.line(f.message)}};
}

// Source bytes shown in the editor: caret notation for control bytes, the
// rest decoded from the code page.
std::string shown(std::string_view bytes, TextDecoder& decoder) { return decoder.line(common::caret_notation(bytes)); }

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

}  // namespace

json diagnostics(const Document& doc, TextDecoder& decoder) {
  json out = json::array();
  for (const Finding& f : doc.findings()) out.push_back(diagnostic(doc.source(), f, decoder));
  return out;
}

json hover(const Document& doc, const Position& at, TextDecoder& decoder) {
  const SourceText& s = doc.source();
  const std::size_t offset = s.offset_of(at);
  const SourceRecord* r = doc.record_at(s.line_of(offset));
  if (r == nullptr) return nullptr;
  std::string md = "**" + shown(r->key, decoder) + "** window " + r->window.text() + " (top,left-bottom,right), text " +
                   plural(r->text_lines, "line", "lines") + ", " + plural(static_cast<long>(r->text.size()), "byte", "bytes") +
                   ", longest line " + std::to_string(r->longest) + "\n\n";
  const Screen screen = draw_window(r->window, screen_lines(r->text, decoder), FrameStyle::kBox);
  long first = 0;
  long last = -1;
  const std::string rows = window_rows(screen, r->window, first, last);
  if (first > last) {
    md += "Window " + r->window.text() + " lies off the 80 x 25 screen: nothing of it is drawn.\n";
  } else {
    const std::string fence = fence_for(rows);
    md += "Rows " + std::to_string(first) + " to " + std::to_string(last) + " of the 80 x 25 screen:\n\n" + fence +
          "text\n" + rows + fence + "\n";
    const std::string note = screen_note(r->window, screen);
    if (!note.empty()) md += "\n" + note;
  }
  const std::size_t line_start = s.line_start(s.line_of(offset));
  return {{"contents", {{"kind", "markdown"}, {"value", md}}},
          {"range", range_json(s, line_start, s.line_end(s.line_of(offset)))}};
}

json document_symbols(const Document& doc, bool hierarchical, TextDecoder& decoder) {
  const SourceText& s = doc.source();
  json out = json::array();
  for (const SourceRecord& r : doc.records()) {
    const std::size_t start = s.line_start(r.key_line);
    const std::size_t key_end = std::min(start + r.key.size(), s.line_end(r.key_line));
    // Clients refuse a symbol without a name: a blank key line is named so.
    const std::string name = r.key.empty() ? "(blank key line)" : shown(r.key, decoder);
    const json range = range_json(s, start, s.line_end(r.last_line));
    if (!hierarchical) {
      out.push_back({{"name", name}, {"kind", kSymbolKey}, {"location", {{"uri", doc.uri()}, {"range", range}}}});
      continue;
    }
    const std::string_view title =
        common::key_line_title(std::string_view(s.bytes()).substr(key_end, s.line_end(r.key_line) - key_end));
    std::string detail = r.window.text();
    // (Appended piece by piece: g++ 12 warns falsely, -Wrestrict, about a
    // literal joined to a temporary in Release.)
    if (!title.empty()) detail.append(" ").append(shown(title, decoder));
    out.push_back({{"name", name},
                   {"detail", detail},
                   {"kind", kSymbolKey},
                   {"range", range},
                   {"selectionRange", range_json(s, start, key_end)}});
  }
  return out;
}

json folding_ranges(const Document& doc) {
  const SourceText& s = doc.source();
  const auto line_at = [&](long stage_line) { return s.position_of(s.line_start(stage_line)).line; };
  json out = json::array();
  const long first_key = doc.records().empty() ? s.line_count() + 1 : doc.records().front().key_line;
  if (first_key > 2) out.push_back({{"startLine", 0}, {"endLine", line_at(first_key - 1)}, {"kind", "comment"}});
  for (const SourceRecord& r : doc.records()) {
    if (r.last_line > r.key_line) {
      out.push_back({{"startLine", line_at(r.key_line)}, {"endLine", line_at(r.last_line)}, {"kind", "region"}});
    }
  }
  return out;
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
                                [&](const SourceRecord& x) { return x.key_line == f.line; });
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
  for (const Finding& f : doc.findings()) {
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
