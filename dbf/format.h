// format.h - the dBASE III table format as pure functions over bytes: the
// 32-byte header, the field descriptors, the column layout of a record, the
// columns that structure table rows describe, and numeric column text. No
// files here: layout.h reads a table's header from a file, stage two's
// table.{h,cpp} does its record I/O, and the help library tool reads tables
// written by other programs through the same parsers.
//
// Table file (numbers little-endian), n columns:
//   OFFSET          SIZE      DESCRIPTION
//   0               32        header (kHeader* below)
//   32              32 * n    field descriptors (kDesc* below), column order
//   32 + 32 * n     2         header terminator 0x0D 0x00
//   header length   rl * rc   records, back to back
//   after them      1         end-of-file marker 0x1A; the file ends with it
//
// Other writers differ in ways a reader meets: a header of 32 * n + 33 (the
// terminator without its NUL), pad bytes after the terminator, no
// end-of-file marker, a year byte that holds the year modulo 100.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

// ==== Little-endian numbers ====
// Byte layouts are filled field by field through these, never by writing a
// struct to disk.

inline std::uint16_t get_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t get_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// ==== Header ====
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kHeaderVersion = 0;     // 1 byte: 0x03
constexpr std::size_t kHeaderYear = 1;        // 1 byte: year less 1900
constexpr std::size_t kHeaderMonth = 2;       // 1 byte: 1 to 12
constexpr std::size_t kHeaderDay = 3;         // 1 byte: 1 to 31
constexpr std::size_t kHeaderRecords = 4;     // 4 bytes: record count
constexpr std::size_t kHeaderLength = 8;      // 2 bytes: 32 * n + 34
constexpr std::size_t kHeaderRecordLen = 10;  // 2 bytes: 1 + sum of widths
// Bytes 12 to 31 are zero.

// Field descriptor fields.
constexpr std::size_t kDescSize = 32;
constexpr std::size_t kDescName = 0;  // 11 bytes: name, NUL filled
constexpr std::size_t kDescNameSize = 11;
constexpr std::size_t kDescType = 11;      // 1 byte: type letter
constexpr std::size_t kDescWidth = 16;     // 1 byte: width (low byte for "C")
constexpr std::size_t kDescDecimals = 17;  // 1 byte: decimals ("C": width high byte)
// Bytes 12 to 15 and 18 to 31 are zero.

constexpr std::uint8_t kVersion = 0x03;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kMaxNameLen = 10;
// The longest header and record that the 16-bit lengths of a header can
// describe.
constexpr std::uint32_t kMaxHeaderLen = 0xFFFF;
constexpr std::uint32_t kMaxRecordLen = 0xFFFF;

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;
using DescriptorBytes = std::array<std::uint8_t, kDescSize>;

// The fields of a header as they stand in its bytes.
struct Header {
  std::uint8_t version = kVersion;
  std::uint8_t year = 0;  // the year byte as stored
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t n_records = 0;
  std::uint16_t header_len = 0;
  std::uint16_t record_len = 0;
};

// One column of a table.
struct Column {
  std::string name;         // upper case, at most 10 characters
  char type = 'U';          // 'C', 'N', 'D', 'L', 'M', or 'U' for any other
  std::uint16_t width = 0;  // bytes in the record
  std::uint16_t decimals = 0;
  std::uint32_t offset = 0;  // first byte in the record, from 1
};

// The year byte for a year: the years since 1900 (2024 gives 0x7C), as
// dBASE from the 1990s on and today's readers count them.
std::uint8_t year_byte(int year);

HeaderBytes encode_header(const Header& header);
Header parse_header(std::span<const std::uint8_t, kHeaderSize> bytes);

// Byte 0 with its top bit cleared is 3 (0x83 marks a memo file).
bool is_table_version(std::uint8_t version);

// The descriptor of a column: the name NUL-filled, the type letter, the
// width and the decimals ("C": the width's high byte instead).
DescriptorBytes encode_descriptor(const Column& column);
// The column that a descriptor slot gives: the name after any leading
// blanks, TABs and LFs up to NUL or blank, at most 10 characters, upper
// case; "C" width = byte 16 + 256 * byte 17; "N" width and decimals; "D",
// "L", "M" width; any other letter a "U" column of width 0. Offset 0.
Column parse_descriptor(std::span<const std::uint8_t, kDescSize> bytes);

// The header length of a table with n columns written here: 32 * n + 34.
std::uint32_t header_len_for(std::size_t n_columns);

// Header, descriptors and terminator of a new table, whose columns have
// been laid out.
std::vector<std::uint8_t> encode_table_header(const Header& header, const std::vector<Column>& columns);

// What the descriptor slots of a header hold.
struct Descriptors {
  std::vector<Column> columns;   // laid out (offsets from 1)
  std::uint64_t record_len = 1;  // 1 + the sum of the widths
  bool terminated = false;       // a slot that begins with 0x0D ended them
  // Bytes at the end that are fewer than a slot and no terminator: the
  // last descriptor runs past the header's end.
  bool runs_past = false;
};

// Walks the header bytes after the first 32 (up to the header length) in
// slots of 32, until a slot that begins with 0x0D or fewer than 32 bytes
// remain. A header that its descriptors fill exactly needs no terminator.
Descriptors parse_descriptors(std::span<const std::uint8_t> after_header);

// Gives the columns their offsets; returns the record length, 1 + the sum
// of the widths.
std::uint64_t lay_out(std::vector<Column>& columns);

// Why a table file is not opened (stage two: "not a valid table", without
// a word; the tool: defect_text in layout.h).
enum class Defect {
  kShortHeader,         // fewer than 32 bytes
  kUnreadable,          // a read of the header or the file's size failed
  kWrongVersion,        // byte 0 is not 0x03 or 0x83
  kUnknownVersion,      // byte 0 is no version of the family (read_layout's kAnyWriter)
  kHeaderTooShort,      // header length below 34 (kAnyWriter: below 33, dBASE 7's below 69)
  kHeaderPastFile,      // header length beyond the end of the file
  kDescriptorsRunPast,  // a descriptor is cut by the end of the header
  kRecordTooLong,       // the widths add up to a record over 65,535 bytes
};

// The first defect of the header for a file of file_size bytes, if any.
std::optional<Defect> header_defect(const Header& header, std::uint64_t file_size);
// The first defect of the descriptors, if any.
std::optional<Defect> descriptors_defect(const Descriptors& descriptors);

// A table of these columns has a header that can describe it: a header
// length (32 * n + 34) and a record length of at most 65,535 bytes. Nothing
// larger is created, so no record image is ever larger than 64 KiB.
bool fits_a_header(std::size_t n_columns, std::uint64_t record_len);

// The number that a numeric column's text holds, as an integer (the
// fractional part dropped, modulo 2^16): leading blanks, TABs, CRs and LFs
// skipped, then an optional sign, digits, optionally "." and digits, at most
// 64 characters. Text without such a number reads as 0.
std::uint16_t read_number(std::string_view text);

// The column that one structure table row describes.
Column column_from_row(std::string_view field_name, std::string_view field_type, std::string_view field_len,
                       std::string_view field_dec);

// The four columns of a structure table: FIELD_NAME C 10, FIELD_TYPE C 1,
// FIELD_LEN N 3, FIELD_DEC N 3.
std::vector<Column> structure_columns();

// An integer as a numeric column of this width and decimals stores it:
// right-aligned, "-" before the digits, "." and zeros for the decimals.
// nullopt when it does not fit.
std::optional<std::string> format_integer(long long value, unsigned width, unsigned decimals);

}  // namespace dbf
