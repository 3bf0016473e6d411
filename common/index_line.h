// index_line.h - one line of the index file, written by stage one and
// imported by stage two: the key, then seven values after a comma each
// (LeftUpRow, LeftUpCol, RightDnRow, RightDnCol, HelpTextP, HelpTextL,
// MaxLineLen), then CR LF. The import fills the help table's columns from
// the line by position: the key's numbers (when it is three) go into the
// first three, the values into the rest.
//
// Both directions are pure functions: format_index_line writes a line into
// a buffer; split_index_line cuts a line into cells exactly as the import
// stores them, pulling its bytes one at a time from a source, so that the
// streaming import and stage one's warnings run the same rule.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/decimal.h"
#include "common/help_columns.h"

namespace common {

// ==== Writing ====

// The values after the key: one for each column after the key's.
inline constexpr std::size_t kIndexValues = kHelpColumns.size() - kKeyCells;

struct IndexEntry {
  std::string_view key;
  // In column order, from LeftUpRow on: values[cell - kKeyCells] is the
  // value of column `cell`.
  std::array<std::int32_t, kIndexValues> values{};
};

// The entry of `key` with one value for each column after the key's, in
// column order (the window's four corners, HelpTextP, HelpTextL,
// MaxLineLen): a column added without its value here does not compile.
template <std::integral... Values>
  requires(sizeof...(Values) == kIndexValues)
constexpr IndexEntry index_entry(std::string_view key, Values... values) {
  return {key, {static_cast<std::int32_t>(values)...}};
}

// The most bytes a line with a key of key_len bytes takes, CR LF included,
// and the room that format_index_line needs for it.
inline constexpr std::size_t index_line_room(std::size_t key_len) {
  return key_len + kIndexValues * (1 + kDecimalLen) + 2;
}

// Writes the entry's line and its CR LF at `out` (index_line_room bytes of
// room; bytes past the line may be overwritten); returns its length.
// `value_at`, when given, gets the place in the line where each of the
// seven values begins. Inline: stage one writes one per record.
inline std::size_t format_index_line(const IndexEntry& entry, char* out,
                                     std::array<std::size_t, kIndexValues>* value_at = nullptr) {
  std::memcpy(out, entry.key.data(), entry.key.size());
  char* at = out + entry.key.size();
  // Laid out one after the other: the loop's own steps cost as much as a
  // short value's digits.
#pragma GCC unroll kIndexValues
  for (std::size_t i = 0; i < kIndexValues; ++i) {
    *at++ = ',';
    if (value_at != nullptr) (*value_at)[i] = static_cast<std::size_t>(at - out);
    at += format_decimal(entry.values[i], at);
  }
  *at++ = '\r';
  *at++ = '\n';
  return static_cast<std::size_t>(at - out);
}

// ==== Splitting ====

inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kReturn = 13;
// Byte 26, which ends the import wherever it stands: the end of a DOS text
// file. A source reads it past its end too.
inline constexpr std::uint8_t kEndOfFile = 26;
inline constexpr std::uint8_t kValueSeparator = ',';
// What split_index_line returns after a separator, so that the next value
// starts from a fresh byte; also a byte that is skipped before a value.
inline constexpr std::uint8_t kNoByte = 0;

// Where the import stores one column's value in the record image.
struct SplitColumn {
  std::size_t offset;
  std::size_t width;
  bool character;  // a character column: a quoted value is read to its closing delimiter
};

inline constexpr bool ends_index_line(std::uint8_t c) { return c == kReturn || c == kEndOfFile; }

// A source that can also give the eight bytes from the byte it read last
// on, when it holds them (in.word(w)), and move to the byte n bytes after
// that one and read it (in.skip(n)). Its values are then looked at a word
// at a time where they are short; the image needs eight bytes of room past
// every column's offset.
template <typename Source>
concept WordSource = requires(Source& in, std::uint64_t& word, std::size_t n) {
  { in.word(word) } -> std::same_as<bool>;
  { in.skip(n) } -> std::same_as<std::uint8_t>;
};

// The byte path of split_index_line in one step for an unquoted value whose
// end (a comma, CR or 26) lies in the eight bytes from `c` on: stores what
// the byte path stores, leaves `c` at the end and returns true. False, with
// nothing done, for any other value.
template <WordSource Source>
bool split_short_value(Source& in, std::uint8_t& c, std::size_t width, std::uint8_t* out, std::size_t& stored) {
  if constexpr (std::endian::native != std::endian::little) return false;
  std::uint64_t word;
  if (!in.word(word)) return false;
  const std::uint64_t ends =
      bytes_equal(word, kValueSeparator) | bytes_equal(word, kReturn) | bytes_equal(word, kEndOfFile);
  if (ends == 0) return false;
  const auto len = static_cast<std::size_t>(std::countr_zero(ends)) / 8;  // the first of them
  stored = std::min(len, width);
  // The stored bytes over what the image held there.
  const std::uint64_t keep = stored == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * stored);
  std::uint64_t held;
  std::memcpy(&held, out, sizeof held);
  const std::uint64_t merged = (word & keep) | (held & ~keep);
  std::memcpy(out, &merged, sizeof merged);
  c = in.skip(len);
  return true;
}

// One line, from its first byte `c` on, into the columns in order: NUL
// bytes, blanks and line feeds before a value are skipped; a value that
// begins with `delimiter` ends at the next one (in a character column the
// rest up to that delimiter is dropped), any other value at the next comma;
// a value is stored as its bytes, cut to the column's width, into image +
// the column's offset (the rest of the column is left as it is); CR or 26
// ends the line, leaving the later columns as they are; whatever follows
// the last column up to the line's end is dropped, and so are the line
// feeds after its CR. Returns the byte after the line: the next line's
// first, or 26.
//
// `in` gives the bytes: in.next() the next byte (26 once there are none);
// in.value_begins(column) is told when the byte last read begins a value
// (its delimiter, when it has one), and in.value_stored(column, stored) how
// many bytes the value then stored. `used` is set when a value was stored.
template <typename Source>
std::uint8_t split_index_line(Source& in, std::uint8_t c, std::span<const SplitColumn> columns, std::uint8_t delimiter,
                              std::uint8_t* image, bool& used) {
  for (std::size_t n = 0; n < columns.size(); ++n) {
    const SplitColumn& column = columns[n];
    while (c == kNoByte || c == ' ' || c == kLineFeed) c = in.next();
    if (ends_index_line(c)) break;  // this column and the later ones stay as they are
    used = true;
    in.value_begins(n);
    const bool quoted = c == delimiter;
    const std::uint8_t end = quoted ? delimiter : kValueSeparator;
    if (quoted) c = in.next();
    std::uint8_t* const out = image + column.offset;
    std::size_t stored = 0;
    if constexpr (WordSource<Source>) {
      if (!quoted && split_short_value(in, c, column.width, out, stored)) {
        in.value_stored(n, stored);
        if (c == kValueSeparator) c = kNoByte;
        continue;
      }
    }
    while (stored < column.width && c != end && !ends_index_line(c)) {
      out[stored++] = c;
      c = in.next();
    }
    in.value_stored(n, stored);
    if (column.character && quoted) {
      while (c != delimiter && !ends_index_line(c)) c = in.next();
    }
    while (c != kValueSeparator && !ends_index_line(c)) c = in.next();
    if (c == kValueSeparator) c = kNoByte;
  }
  while (!ends_index_line(c)) c = in.next();
  if (c == kReturn) {
    c = in.next();
    while (c == kLineFeed) c = in.next();
  }
  return c;
}

}  // namespace common
