// warnings.cpp - key and window checks, and what the help table makes of an
// index line.
#include "stage1/warnings.h"

#include <algorithm>

#include "common/help_columns.h"
#include "stage1/numbers.h"

namespace stage1 {

namespace {

using common::kHelpColumns;

constexpr std::size_t kNone = std::string::npos;
constexpr std::size_t kKeyFields = 3;
constexpr std::size_t kFirstCorner = 3;  // LeftUpRow

constexpr std::string_view kCornerNames[] = {"top row", "left column", "bottom row", "right column"};

// The index line as the compilation wrote it, without its line end, and
// where in it each of the window and text values begins.
struct IndexLine {
  std::string text;
  std::array<std::size_t, 7> value_at{};  // the four corners, offset, length, longest
};

IndexLine index_line(const CompiledRecord& r) {
  IndexLine line;
  line.text = r.key;
  const long values[] = {r.corners[0], r.corners[1], r.corners[2], r.corners[3], r.offset, r.len, r.longest};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    line.text += ',';
    line.value_at[i] = line.text.size();
    line.text += std::to_string(values[i]);
  }
  return line;
}

// The columns as the help table's import fills them from `line`: blanks,
// NUL bytes and line feeds before a value skipped, a value that begins with
// a double quote ending at the next one, every value cut to its column's
// width, a carriage return ending the line. `begins` gets the place in the
// line where each column's value began, kNone for a column left blank.
std::array<std::string, 10> import_columns(std::string_view line, std::array<std::size_t, 10>& begins) {
  std::array<std::string, 10> columns;
  begins.fill(kNone);
  std::size_t at = 0;
  const auto ends_line = [&] { return at == line.size() || line[at] == '\r'; };
  for (std::size_t c = 0; c < columns.size(); ++c) {
    while (at < line.size() && (line[at] == '\0' || line[at] == ' ' || line[at] == '\n')) ++at;
    if (ends_line()) break;
    begins[c] = at;
    char end = ',';
    if (line[at] == '"') {
      end = '"';
      ++at;
    }
    while (columns[c].size() < kHelpColumns[c].width && !ends_line() && line[at] != end) columns[c] += line[at++];
    while (!ends_line() && line[at] != ',') ++at;
    if (!ends_line()) ++at;
  }
  return columns;
}

// The column whose value began at `at`, or kNone.
std::size_t column_at(const std::array<std::size_t, 10>& begins, std::size_t at) {
  for (std::size_t c = 0; c < begins.size(); ++c) {
    if (begins[c] == at) return c;
  }
  return kNone;
}

std::string quoted(std::string_view text) {
  std::string q = "'";
  q.append(text);
  q += '\'';
  return q;
}

}  // namespace

bool is_help_key(std::string_view key) {
  const char* at = key.data();
  const char* const end = at + key.size();
  // Each number: one digit at least, no more than its column's width, then
  // a comma, or the end of the key after the third.
  for (std::size_t field = 0; field < kKeyFields; ++field) {
    const char* const digits = at;
    while (at != end && is_digit(*at)) ++at;
    if (at == digits || static_cast<std::size_t>(at - digits) > kHelpColumns[field].width) return false;
    if (field + 1 == kKeyFields) break;
    if (at == end || *at != ',') return false;
    ++at;
  }
  return at == end;
}

std::array<std::string, 10> table_columns(const CompiledRecord& record) {
  std::array<std::size_t, 10> begins;
  return import_columns(index_line(record).text, begins);
}

std::optional<std::string> key_warning(const CompiledRecord& record) {
  if (is_help_key(record.key)) return std::nullopt;
  const IndexLine line = index_line(record);
  std::array<std::size_t, 10> begins;
  const std::array<std::string, 10> columns = import_columns(line.text, begins);
  std::string reason = "key " + quoted(record.key) + " is not three numbers: the help table holds ";
  for (std::size_t c = 0; c < kKeyFields; ++c) {
    reason += quoted(columns[c]) + " in " + std::string(kHelpColumns[c].name);
    reason += c + 1 < kKeyFields ? ", " : "";
  }
  // A carriage return ends the line for the help table; a key of more or
  // fewer values moves the window and the text values.
  const std::size_t top_row = column_at(begins, line.value_at[0]);
  if (record.key.find('\r') != std::string_view::npos) {
    reason += ", and the rest of the line in a record of its own";
  } else if (top_row == kNone) {
    reason += ", and not the window's top row";
  } else if (top_row != kFirstCorner) {
    reason += ", and the window's top row in " + std::string(kHelpColumns[top_row].name);
  }
  return reason;
}

std::optional<std::string> window_warning(const CompiledRecord& record) {
  if (std::all_of(record.corners.begin(), record.corners.end(), corner_fits)) return std::nullopt;
  std::string reason;
  std::optional<IndexLine> line;
  std::array<std::string, 10> columns;
  std::array<std::size_t, 10> begins;
  for (std::size_t i = 0; i < record.corners.size(); ++i) {
    if (corner_fits(record.corners[i])) continue;
    if (!line) {
      line = index_line(record);
      columns = import_columns(line->text, begins);
    }
    if (!reason.empty()) reason += "; ";
    reason += "window " + std::string(kCornerNames[i]) + " " + std::to_string(record.corners[i]) + " is not 0 to 99: ";
    const std::size_t c = column_at(begins, line->value_at[i]);
    if (c == kNone) {
      reason += "the help table drops it";
    } else {
      reason += std::string(kHelpColumns[c].name) + " holds " + quoted(columns[c]);
    }
  }
  if (reason.empty()) return std::nullopt;
  return reason;
}

void RecordWarnings::record(const CompiledRecord& record) {
  // Most records need no warning: their checks are cheap, and only a record
  // that fails them has its index line worked through.
  const auto& c = record.corners;
  if (is_help_key(record.key) && corner_fits(c[0]) && corner_fits(c[1]) && corner_fits(c[2]) && corner_fits(c[3])) {
    return;
  }
  if (const auto reason = key_warning(record)) warn(record.key_line, *reason);
  if (const auto reason = window_warning(record)) warn(record.window_line, *reason);
}

void RecordWarnings::warn(long line, const std::string& reason) const {
  write_("\nwarning: file '" + source_path_ + "' line " + std::to_string(line) + ": " + reason + "\n");
}

}  // namespace stage1
