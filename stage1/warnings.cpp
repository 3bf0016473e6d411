// warnings.cpp - key and window checks, and what the help table makes of a
// record's index line.
#include "stage1/warnings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "common/caret.h"
#include "common/help_columns.h"
#include "common/help_key.h"
#include "common/index_line.h"

namespace stage1 {

namespace {

using common::kHelpColumns;

constexpr std::size_t kNone = std::string::npos;
constexpr std::size_t kColumns = kHelpColumns.size();

constexpr std::string_view kCornerNames[] = {"top row", "left column", "bottom row", "right column"};

// Appends the decimal digits of `value` (and its minus sign).
void append_decimal(std::string& out, long value) {
  char digits[24];
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
}

// The help table's columns laid out one after the other, for a split.
struct Layout {
  std::array<common::SplitColumn, kColumns> columns{};
  std::size_t len = 0;
  constexpr Layout() {
    for (std::size_t c = 0; c < kColumns; ++c) {
      columns[c] = {len, kHelpColumns[c].width, false};
      len += kHelpColumns[c].width;
    }
  }
};
constexpr Layout kLayout{};

// The index line's bytes for split_index_line: its end reads as the CR
// that follows it. Notes where each column's value began in the line and
// how much of it was stored.
struct LineSource {
  std::string_view line;
  std::size_t at = 0;
  std::array<std::size_t, kColumns> begins{};
  std::array<std::size_t, kColumns> stored{};

  std::uint8_t next() { return at < line.size() ? static_cast<std::uint8_t>(line[at++]) : (at++, common::kReturn); }
  void value_begins(std::size_t column) { begins[column] = at - 1; }
  void value_stored(std::size_t column, std::size_t n) { stored[column] = n; }
};

// The index line as the compilation writes it, without its line end, where
// in it each of the window and text values begins, and what the help
// table's import makes of it. The line is built in a buffer that the caller
// keeps (a hook that warns about record after record grows it once); the
// columns are views into `image_`.
struct IndexLine {
  IndexLine(const CompiledRecord& r, std::string& buffer) {
    const common::IndexEntry entry = r.entry();
    buffer.resize(common::index_line_room(entry.key.size()));
    const std::size_t len = common::format_index_line(entry, buffer.data(), &value_at);
    text = std::string_view(buffer).substr(0, len - 2);
    LineSource source{text};
    source.begins.fill(kNone);
    bool used = false;
    image.fill(' ');
    common::split_index_line(source, source.next(), kLayout.columns, '"', image.data(), used);
    for (std::size_t c = 0; c < kColumns; ++c) {
      columns[c] = source.begins[c] == kNone
                       ? std::string_view()
                       : std::string_view(reinterpret_cast<const char*>(image.data()) + kLayout.columns[c].offset,
                                          source.stored[c]);
    }
    begins = source.begins;
  }

  std::string_view text;
  std::array<std::size_t, common::kIndexValues> value_at{};  // the four corners, offset, length, longest
  std::array<std::uint8_t, kLayout.len> image{};
  std::array<std::string_view, kColumns> columns{};
  std::array<std::size_t, kColumns> begins{};
};

// The column whose value began at `at`, or kNone.
std::size_t column_at(const std::array<std::size_t, kColumns>& begins, std::size_t at) {
  for (std::size_t c = 0; c < begins.size(); ++c) {
    if (begins[c] == at) return c;
  }
  return kNone;
}

void append_quoted(std::string& out, std::string_view text) {
  out += '\'';
  common::append_caret(out, text);
  out += '\'';
}

bool all_corners_fit(const CompiledRecord& record) {
  return std::all_of(record.corners.begin(), record.corners.end(), corner_fits);
}

// Why the help table cannot hold the key as it is, appended to `out`.
void append_key_reason(const CompiledRecord& record, const IndexLine& line, std::string& out) {
  out += "key ";
  append_quoted(out, record.key);
  out += " is not three numbers: the help table holds ";
  for (std::size_t c = 0; c < common::kKeyCells; ++c) {
    append_quoted(out, line.columns[c]);
    out.append(" in ").append(kHelpColumns[c].name);
    if (c + 1 < common::kKeyCells) out += ", ";
  }
  // A carriage return ends the line for the help table (byte 26, which
  // would end the index file, ends the help source before it); a key of
  // more or fewer values moves the window and the text values.
  const std::size_t top_row = column_at(line.begins, line.value_at[0]);
  if (record.key.find('\r') != std::string::npos) {
    out += ", and the rest of the line in a record of its own";
  } else if (top_row == kNone) {
    out += ", and not the window's top row";
  } else if (top_row != common::kFirstCornerCell) {
    out.append(", and the window's top row in ").append(kHelpColumns[top_row].name);
  }
}

// What the help table holds for each window corner out of its range,
// appended to `out`.
void append_window_reason(const CompiledRecord& record, const IndexLine& line, std::string& out) {
  bool first = true;
  for (std::size_t i = 0; i < record.corners.size(); ++i) {
    if (corner_fits(record.corners[i])) continue;
    if (!first) out += "; ";
    first = false;
    out.append("window ").append(kCornerNames[i]) += ' ';
    append_decimal(out, record.corners[i]);
    out += " is not 0 to 99: ";
    const std::size_t c = column_at(line.begins, line.value_at[i]);
    if (c == kNone) {
      out += "the help table drops it";
    } else {
      out.append(kHelpColumns[c].name).append(" holds ");
      append_quoted(out, line.columns[c]);
    }
  }
}

}  // namespace

bool corner_fits(std::int16_t value) { return value >= 0 && value <= common::cell_max(common::kLeftUpRowCell); }

std::optional<std::string> key_warning(const CompiledRecord& record) {
  if (common::is_help_key(record.key)) return std::nullopt;
  std::string buffer;
  std::string reason;
  append_key_reason(record, IndexLine(record, buffer), reason);
  return reason;
}

std::optional<std::string> window_warning(const CompiledRecord& record) {
  if (all_corners_fit(record)) return std::nullopt;
  std::string buffer;
  std::string reason;
  append_window_reason(record, IndexLine(record, buffer), reason);
  return reason;
}

void RecordWarnings::record(const CompiledRecord& record) {
  // Most records need no warning: only a record that fails a check has its
  // index line worked through, in buffers kept from record to record.
  const bool key_fits = common::is_help_key(record.key);
  const bool corners_fit = all_corners_fit(record);
  if (key_fits && corners_fit) return;
  const IndexLine line(record, line_);
  if (!key_fits) {
    begin_warning(record.key_line);
    append_key_reason(record, line, text_);
    end_warning();
  }
  if (!corners_fit) {
    begin_warning(record.window_line);
    append_window_reason(record, line, text_);
    end_warning();
  }
}

void RecordWarnings::begin_warning(long line) {
  text_.assign("\nwarning: file '").append(source_path_).append("' line ");
  append_decimal(text_, line);
  text_ += ": ";
}

void RecordWarnings::end_warning() {
  text_ += '\n';
  write_(text_);
}

}  // namespace stage1
