// format.cpp - encoding and parsing of dBASE III headers, field descriptors
// and numeric column text over byte spans. Layout: the offset table in
// format.h.
#include "dbf/format.h"

#include <algorithm>

#include "common/bytes.h"

namespace dbf {

namespace {

// The most characters read_number looks at once leading blanks are gone, a sign included.
constexpr std::size_t kMaxNumberLen = 64;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_known_type(char type) { return type == 'C' || type == 'N' || type == 'D' || type == 'L' || type == 'M'; }

}  // namespace

// ==== Header ====

std::uint8_t year_byte(int year) { return static_cast<std::uint8_t>(year - 1900); }

HeaderBytes encode_header(const Header& header) {
  // Zero-filled first, so header bytes that no field below covers are written as 0.
  HeaderBytes h{};
  h[kHeaderVersion] = header.version;
  h[kHeaderYear] = header.year;
  h[kHeaderMonth] = header.month;
  h[kHeaderDay] = header.day;
  put_le32(&h[kHeaderRecords], header.n_records);
  put_le16(&h[kHeaderLength], header.header_len);
  put_le16(&h[kHeaderRecordLen], header.record_len);
  return h;
}

// Decodes without judging: any bytes give a Header, and header_defect decides whether it can be
// used.
Header parse_header(std::span<const std::uint8_t, kHeaderSize> bytes) {
  Header h;
  h.version = bytes[kHeaderVersion];
  h.year = bytes[kHeaderYear];
  h.month = bytes[kHeaderMonth];
  h.day = bytes[kHeaderDay];
  h.n_records = get_le32(&bytes[kHeaderRecords]);
  h.header_len = get_le16(&bytes[kHeaderLength]);
  h.record_len = get_le16(&bytes[kHeaderRecordLen]);
  return h;
}

// The top bit is masked off, so a version byte that differs from kVersion only there is accepted
// too.
bool is_table_version(std::uint8_t version) { return (version & 0x7F) == kVersion; }

// The 2 counts the terminator and the NUL after it. With dBASE III's 32-byte header and
// descriptors, four columns take 32 + 128 + 2 = 162 bytes.
std::uint32_t header_len_for(std::size_t n_columns) {
  return static_cast<std::uint32_t>(kHeaderSize + kDescSize * n_columns + 2);
}

// ==== Field descriptors ====

DescriptorBytes encode_descriptor(const Column& column) {
  DescriptorBytes d{};
  // A longer name is cut at kMaxNameLen; a shorter one keeps the zero fill behind it, which is
  // where parse_descriptor stops.
  for (std::size_t i = 0; i < column.name.size() && i < kMaxNameLen; ++i) {
    d[kDescName + i] = static_cast<std::uint8_t>(column.name[i]);
  }
  d[kDescType] = static_cast<std::uint8_t>(column.type);
  d[kDescWidth] = static_cast<std::uint8_t>(column.width & 0xFF);
  // A character column has no decimals, so that byte carries the high half of its width: 300 is
  // stored as 44 here and 1 there, and parse_descriptor joins them again.
  if (column.type == 'C') d[kDescDecimals] = static_cast<std::uint8_t>(column.width >> 8);
  if (column.type == 'N') d[kDescDecimals] = static_cast<std::uint8_t>(column.decimals & 0xFF);
  return d;
}

Column parse_descriptor(std::span<const std::uint8_t, kDescSize> d) {
  Column c;
  std::size_t i = 0;
  while (i < kDescNameSize && (d[i] == ' ' || d[i] == '\t' || d[i] == '\n')) ++i;
  // After leading blanks the name runs to the first NUL or blank and is raised to upper case, so
  // names read from a file match in one case.
  for (; i < kDescNameSize && d[i] != 0 && d[i] != ' ' && c.name.size() < kMaxNameLen; ++i) {
    c.name.push_back(upper(static_cast<char>(d[i])));
  }
  const char type = static_cast<char>(d[kDescType]);
  switch (type) {
    case 'C':
      c.width = static_cast<std::uint16_t>(d[kDescWidth] | (d[kDescDecimals] << 8));
      break;
    case 'N':
      c.width = d[kDescWidth];
      c.decimals = d[kDescDecimals];
      break;
    case 'D':
    case 'L':
    case 'M':
      c.width = d[kDescWidth];
      break;
    default:
      break;
  }
  // An unknown type does not fail the parse: the column stays in the list as 'U' with its default
  // width, so the columns after it keep their places.
  c.type = is_known_type(type) ? type : 'U';
  return c;
}

// The buffer is sized from the columns, but header.header_len is written as the caller set it; the
// two agree when the caller took it from header_len_for.
std::vector<std::uint8_t> encode_table_header(const Header& header, const std::vector<Column>& columns) {
  std::vector<std::uint8_t> bytes(header_len_for(columns.size()), 0);
  const HeaderBytes h = encode_header(header);
  std::copy(h.begin(), h.end(), bytes.begin());
  std::size_t at = kHeaderSize;
  for (const Column& c : columns) {
    const DescriptorBytes d = encode_descriptor(c);
    std::copy(d.begin(), d.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += kDescSize;
  }
  bytes[at] = kTerminator;  // and the NUL after it
  return bytes;
}

// Reads descriptors up to the terminator or the end of the bytes, then lays the columns out, so
// the result already holds their offsets and the record length.
Descriptors parse_descriptors(std::span<const std::uint8_t> after_header) {
  Descriptors out;
  out.columns.reserve(after_header.size() / kDescSize);
  std::size_t at = 0;
  while (at < after_header.size() && after_header[at] != kTerminator) {
    // Bytes are left, but too few for a whole descriptor and with no terminator at their start;
    // first<kDescSize>() below needs the full size.
    if (after_header.size() - at < kDescSize) {
      out.runs_past = true;
      break;
    }
    out.columns.push_back(parse_descriptor(after_header.subspan(at).first<kDescSize>()));
    at += kDescSize;
  }
  // Bytes that end exactly after a whole descriptor leave both flags false: nothing ran past, yet
  // no terminator was seen.
  out.terminated = at < after_header.size() && after_header[at] == kTerminator;
  out.record_len = lay_out(out.columns);
  return out;
}

std::uint64_t lay_out(std::vector<Column>& columns) {
  // Offset 0 is the record's deletion mark, so columns start at 1. The sum is kept in 64 bits so
  // that many wide columns cannot wrap it below kMaxRecordLen before descriptors_defect compares
  // it.
  std::uint64_t offset = 1;
  for (Column& c : columns) {
    c.offset = static_cast<std::uint32_t>(offset);
    offset += c.width;
  }
  return offset;
}

// ==== What stage two opens ====

std::optional<Defect> header_defect(const Header& header, std::uint64_t file_size) {
  // The first defect found is the one reported. The version comes first because the length fields
  // mean nothing in a file that is not a table.
  if (!is_table_version(header.version)) return Defect::kWrongVersion;
  if (header.header_len < header_len_for(0)) return Defect::kHeaderTooShort;
  // A header that fills the file exactly passes.
  if (header.header_len > file_size) return Defect::kHeaderPastFile;
  return std::nullopt;
}

std::optional<Defect> descriptors_defect(const Descriptors& descriptors) {
  if (descriptors.runs_past) return Defect::kDescriptorsRunPast;
  if (descriptors.record_len > kMaxRecordLen) return Defect::kRecordTooLong;
  return std::nullopt;
}

bool fits_a_header(std::size_t n_columns, std::uint64_t record_len) {
  // Dividing the room left for descriptors, rather than multiplying the column count, keeps a huge
  // count from overflowing.
  return n_columns <= (kMaxHeaderLen - header_len_for(0)) / kDescSize && record_len <= kMaxRecordLen;
}

// ==== Structure rows and numeric text ====

std::uint16_t read_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  text.remove_prefix(i);
  // The cut comes after the blanks are skipped, so leading blanks do not use up the limit.
  if (text.size() > kMaxNumberLen) text = text.substr(0, kMaxNumberLen);
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Only the integer part counts; digits after a "." change nothing.
  std::uint16_t value = 0;
  for (; at < text.size() && common::is_digit(text[at]); ++at) {
    // The value wraps at 16 bits instead of failing: "70000" reads as 4464. Text without digits
    // reads as 0.
    value = static_cast<std::uint16_t>(value * 10 + (text[at] - '0'));
  }
  // A negative number wraps the same way: "-1" gives 65535, and "-0" gives 0.
  return negative ? static_cast<std::uint16_t>(0x10000 - value) : value;
}

Column column_from_row(std::string_view field_name, std::string_view field_type, std::string_view field_len,
                       std::string_view field_dec) {
  Column c;
  for (std::size_t i = 0; i < field_name.size() && field_name[i] != ' ' && i < kMaxNameLen; ++i) {
    c.name.push_back(upper(field_name[i]));
  }
  const char type = field_type.empty() ? ' ' : upper(field_type[0]);
  switch (type) {
    case 'C':
      c.width = static_cast<std::uint16_t>(read_number(field_len) + 256 * (read_number(field_dec) & 0xFF));
      break;
    case 'N':
      c.width = read_number(field_len);
      c.decimals = read_number(field_dec);
      break;
    case 'D':
      c.width = 8;
      break;
    case 'L':
      c.width = 1;
      break;
    case 'M':
      c.width = 10;
      break;
    default:
      c.type = 'U';
      return c;
  }
  c.type = type;
  return c;
}

std::vector<Column> structure_columns() {
  std::vector<Column> columns = {
      Column{"FIELD_NAME", 'C', 10, 0, 0},
      Column{"FIELD_TYPE", 'C', 1, 0, 0},
      Column{"FIELD_LEN", 'N', 3, 0, 0},
      Column{"FIELD_DEC", 'N', 3, 0, 0},
  };
  // Gives the offsets 1, 11, 12 and 15; the record length of 18 that lay_out returns is not needed
  // here.
  lay_out(columns);
  return columns;
}

std::optional<std::string> format_integer(long long value, unsigned width, unsigned decimals) {
  // Negated as unsigned, so that the most negative value has a magnitude too.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude);
  if (decimals > 0) {
    text += '.';
    text.append(decimals, '0');
  }
  // Sign, point and zeros all count towards the width: 12 with one decimal in width 5 gives "
  // 12.0", while -1234 in width 4 gives nothing rather than a cut number.
  if (text.size() > width) return std::nullopt;
  text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace dbf
