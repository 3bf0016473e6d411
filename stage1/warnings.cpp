// warnings.cpp - key and window checks, and what the help table makes of an
// index line.
#include "stage1/warnings.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

#include "common/bytes.h"
#include "common/help_columns.h"

namespace stage1 {

namespace {

using common::kHelpColumns;

constexpr std::size_t kNone = std::string::npos;
constexpr std::size_t kKeyFields = 3;
constexpr std::size_t kFirstCorner = 3;  // LeftUpRow

constexpr std::string_view kCornerNames[] = {"top row", "left column", "bottom row", "right column"};

// Appends the decimal digits of `value` (and its minus sign).
void append_decimal(std::string& out, long value) {
  char digits[24];
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
}

// The columns as the help table's import fills them from `line`: blanks,
// NUL bytes and line feeds before a value skipped, a value that begins with
// a double quote ending at the next one, every value cut to its column's
// width, a carriage return ending the line. Each column's value is a run
// of the line's bytes; `begins` gets the place in the line where each
// column's value began, kNone for a column left blank.
void import_columns(std::string_view line, std::array<std::string_view, 10>& columns,
                    std::array<std::size_t, 10>& begins) {
  columns.fill({});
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
    const std::size_t from = at;
    while (at - from < kHelpColumns[c].width && !ends_line() && line[at] != end) ++at;
    columns[c] = line.substr(from, at - from);
    while (!ends_line() && line[at] != ',') ++at;
    if (!ends_line()) ++at;
  }
}

// The index line as the compilation wrote it, without its line end, where
// in it each of the window and text values begins, and what the help
// table's import makes of it. The line is built in a buffer that the caller
// keeps (a hook that warns about record after record grows it once); the
// columns are views into that buffer.
struct IndexLine {
  IndexLine(const CompiledRecord& r, std::string& buffer) {
    buffer.assign(r.key);
    const long values[] = {r.corners[0], r.corners[1], r.corners[2], r.corners[3], r.offset, r.len, r.longest};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      buffer += ',';
      value_at[i] = buffer.size();
      append_decimal(buffer, values[i]);
    }
    text = buffer;
    import_columns(text, columns, begins);
  }

  std::string_view text;
  std::array<std::size_t, 7> value_at{};  // the four corners, offset, length, longest
  std::array<std::string_view, 10> columns{};
  std::array<std::size_t, 10> begins{};
};

// The column whose value began at `at`, or kNone.
std::size_t column_at(const std::array<std::size_t, 10>& begins, std::size_t at) {
  for (std::size_t c = 0; c < begins.size(); ++c) {
    if (begins[c] == at) return c;
  }
  return kNone;
}

// A key of three numbers is 5 to 11 bytes long: one digit each at the
// least, its column's width at the most, with a comma after the first two.
constexpr std::size_t kMinKeyLen = 2 * kKeyFields - 1;
constexpr std::size_t kMaxKeyLen = kHelpColumns[0].width + kHelpColumns[1].width + kHelpColumns[2].width + 2;
static_assert(kMaxKeyLen <= kKeyReadAhead);
// Both commas of such a key lie in its first eight bytes.
static_assert(kHelpColumns[0].width + kHelpColumns[1].width + 2 <= 8);

// The top bits of a key's bytes in its first and second eight bytes (read
// as little-endian words), for each key length: they pick the key out of
// the bytes read with it.
struct KeyBytes {
  std::uint64_t low[kMaxKeyLen + 1];
  std::uint64_t high[kMaxKeyLen + 1];
  constexpr KeyBytes() : low(), high() {
    for (std::size_t n = 0; n <= kMaxKeyLen; ++n) {
      for (std::size_t i = 0; i < n; ++i) (i < 8 ? low[n] : high[n]) |= std::uint64_t{0x80} << (8 * (i % 8));
    }
  }
};
inline constexpr KeyBytes kKeyBytes{};

// For each set of comma places among a key's first eight bytes (bit i: byte
// i is a comma), the key lengths (bit n: n bytes) at which exactly two
// commas cut the key into three numbers of one digit at least and at most
// their columns' widths.
struct CommaCuts {
  std::uint16_t lengths[256];
  constexpr CommaCuts() : lengths() {
    for (unsigned places = 0; places < 256; ++places) {
      if (std::popcount(places) != 2) continue;
      const auto first = static_cast<std::size_t>(std::countr_zero(places));
      const auto second = static_cast<std::size_t>(std::countr_zero(places & (places - 1)));
      if (first < 1 || first > kHelpColumns[0].width) continue;
      if (second - first - 1 < 1 || second - first - 1 > kHelpColumns[1].width) continue;
      for (std::size_t last = 1; last <= kHelpColumns[2].width; ++last) {
        lengths[places] = static_cast<std::uint16_t>(lengths[places] | 1u << (second + 1 + last));
      }
    }
  }
};
inline constexpr CommaCuts kCommaCuts{};

void append_quoted(std::string& out, std::string_view text) {
  out += '\'';
  out.append(text) += '\'';
}

bool all_corners_fit(const CompiledRecord& record) {
  return std::all_of(record.corners.begin(), record.corners.end(), corner_fits);
}

// Why the help table cannot hold the key as it is, appended to `out`.
void append_key_reason(const CompiledRecord& record, const IndexLine& line, std::string& out) {
  out += "key ";
  append_quoted(out, record.key);
  out += " is not three numbers: the help table holds ";
  for (std::size_t c = 0; c < kKeyFields; ++c) {
    append_quoted(out, line.columns[c]);
    out.append(" in ").append(kHelpColumns[c].name);
    if (c + 1 < kKeyFields) out += ", ";
  }
  // A carriage return ends the line for the help table; a key of more or
  // fewer values moves the window and the text values.
  const std::size_t top_row = column_at(line.begins, line.value_at[0]);
  if (record.key.find('\r') != std::string_view::npos) {
    out += ", and the rest of the line in a record of its own";
  } else if (top_row == kNone) {
    out += ", and not the window's top row";
  } else if (top_row != kFirstCorner) {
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

bool is_help_key_read_ahead(const char* key, std::size_t n) {
  if (n < kMinKeyLen || n > kMaxKeyLen) return false;
  // The key's first sixteen bytes as two words, of which only the key's
  // own bytes count: each must be a digit or a comma, and the commas, which
  // all lie in the first word, must cut the key into its three numbers.
  const std::uint64_t low = common::load_le64(key);
  const std::uint64_t high = common::load_le64(key + sizeof low);
  const std::uint64_t in_low = kKeyBytes.low[n];
  const std::uint64_t in_high = kKeyBytes.high[n];
  const std::uint64_t commas = common::bytes_equal_exactly(low, ',') & in_low;
  if (((common::digit_bytes(low) | commas) & in_low) != in_low || (common::digit_bytes(high) & in_high) != in_high) {
    return false;
  }
  // The commas' places, one bit a byte, pick the key lengths at which they
  // cut it into its three numbers.
  const auto places = static_cast<std::size_t>(common::gather_top_bits(commas));
  return (kCommaCuts.lengths[places] >> n & 1) != 0;
}

bool is_help_key(std::string_view key) {
  if (key.size() < kMinKeyLen || key.size() > kMaxKeyLen) return false;
  char bytes[kKeyReadAhead] = {};
  std::memcpy(bytes, key.data(), key.size());
  return is_help_key_read_ahead(bytes, key.size());
}

std::array<std::string, 10> table_columns(const CompiledRecord& record) {
  std::string buffer;
  const IndexLine line(record, buffer);
  std::array<std::string, 10> columns;
  std::copy(line.columns.begin(), line.columns.end(), columns.begin());
  return columns;
}

std::optional<std::string> key_warning(const CompiledRecord& record) {
  if (is_help_key(record.key)) return std::nullopt;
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
  // Most records need no warning: their checks are cheap, and only a record
  // that fails them has its index line worked through.
  if (is_help_key_read_ahead(record.key.data(), record.key.size()) && all_corners_fit(record)) return;
  warn(record);
}

void RecordWarnings::warn(const CompiledRecord& record) {
  // The index line and the warnings' text reuse their buffers from record
  // to record.
  const IndexLine line(record, line_);
  if (!is_help_key_read_ahead(record.key.data(), record.key.size())) {
    begin_warning(record.key_line);
    append_key_reason(record, line, text_);
    end_warning();
  }
  if (!all_corners_fit(record)) {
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
