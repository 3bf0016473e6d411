// layout.cpp - a table's header and descriptors read from its file, checked
// in the order of their bytes, by stage two's rules or by the rules that
// read what other writers leave. The byte layout is format.h's.
#include "dbf/layout.h"

#include <array>
#include <optional>

namespace dbf {

namespace {

// dBASE 7 (a version byte whose low three bits are 4): a header of 68 bytes
// (the 32 of format.h, a language driver name, 4 reserved bytes), then
// descriptors of 48 bytes: the name in 32 bytes, the type letter, width
// and decimals.
constexpr std::size_t kLevel7HeaderSize = 68;
constexpr std::size_t kLevel7DescSize = 48;
constexpr std::size_t kLevel7NameSize = 32;
constexpr std::size_t kLevel7DescType = 32;
constexpr std::size_t kLevel7DescWidth = 33;
constexpr std::size_t kLevel7DescDecimals = 34;

struct VersionName {
  std::uint8_t version;
  std::string_view name;
};

constexpr std::array<VersionName, 17> kVersions = {{
    {0x02, "FoxBASE"},
    {0x03, "dBASE III"},
    {0x04, "dBASE 7"},
    {0x05, "dBASE V"},
    {0x30, "Visual FoxPro"},
    {0x31, "Visual FoxPro"},
    {0x32, "Visual FoxPro"},
    {0x43, "dBASE IV"},
    {0x63, "dBASE IV"},
    {0x7B, "dBASE IV with memo"},
    {0x83, "dBASE III with memo"},
    {0x8B, "dBASE IV with memo"},
    {0x8C, "dBASE 7 with memo"},
    {0x8E, "dBASE IV with memo"},
    {0xCB, "dBASE IV with memo"},
    {0xF5, "FoxPro with memo"},
    {0xFB, "FoxBASE"},
}};

// Reads exactly len bytes at offset; false when fewer arrive.
[[nodiscard]] bool read_at(platform::File& file, std::uint64_t offset, std::uint8_t* buf, std::size_t len) {
  bool failed = false;
  return file.seek(offset) && file.read_full(buf, len, failed) == len;
}

bool is_level7_version(std::uint8_t version) { return (version & 0x07) == 4; }

// The header length of a table whose descriptors are `slot` bytes each,
// after a header of `first`: the descriptors, then the terminator with or
// without a NUL after it.
bool fits_descriptors(std::uint16_t header_len, std::size_t first, std::size_t slot) {
  if (header_len < first + 1) return false;
  const std::size_t after = header_len - first;
  return (after - 1) % slot == 0 || (after >= 2 && (after - 2) % slot == 0);
}

// dBASE 7's layout (a header of 68, descriptors of 48) for a version byte
// of dBASE 7, unless the header length is one of the plain dBASE III layout
// and none of dBASE 7's: some writers mark a dBASE III layout 0x04 or 0x8C.
// The two never give the same length.
bool is_level7(const Header& header) {
  if (!is_level7_version(header.version)) return false;
  return fits_descriptors(header.header_len, kLevel7HeaderSize, kLevel7DescSize) ||
         !fits_descriptors(header.header_len, kHeaderSize, kDescSize);
}

bool ends_descriptors(std::uint8_t b) { return b == kTerminator || b == '\n' || b == 0; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A column as another writer's descriptor gives it: the name up to NUL or
// blank, upper case, as long as its bytes hold it (writers that fill all 11
// bytes of a dBASE III name, or the 32 of dBASE 7's, are read whole, so that
// "RIGHTDNCOLS" is never taken for "RIGHTDNCOL"); the type letter as it
// stands; width and decimals as their bytes hold them (a "C" column's wide
// width is read by lay_out_any).
Column any_column(std::span<const std::uint8_t> d, std::size_t name_size, std::size_t type_at, std::size_t width_at,
                  std::size_t decimals_at) {
  Column c;
  for (std::size_t i = 0; i < name_size && d[i] != 0 && d[i] != ' '; ++i) {
    c.name.push_back(upper(static_cast<char>(d[i])));
  }
  c.type = upper(static_cast<char>(d[type_at]));
  c.width = d[width_at];
  c.decimals = d[decimals_at];
  return c;
}

struct AnyDescriptors {
  std::vector<Column> columns;
  bool runs_past = false;
};

AnyDescriptors parse_any_descriptors(std::span<const std::uint8_t> after_header, bool level7) {
  const std::size_t slot = level7 ? kLevel7DescSize : kDescSize;
  AnyDescriptors out;
  std::size_t at = 0;
  while (at < after_header.size() && !ends_descriptors(after_header[at])) {
    if (after_header.size() - at < slot) {
      out.runs_past = true;
      break;
    }
    const std::span<const std::uint8_t> d = after_header.subspan(at, slot);
    out.columns.push_back(level7
                              ? any_column(d, kLevel7NameSize, kLevel7DescType, kLevel7DescWidth, kLevel7DescDecimals)
                              : any_column(d, kDescNameSize, kDescType, kDescWidth, kDescDecimals));
    at += slot;
  }
  return out;
}

// 1 + the widths, a "C" column's decimals byte as the high byte of its
// width (wide) or not.
std::uint64_t widths_len(const std::vector<Column>& columns, bool wide) {
  std::uint64_t len = 1;
  for (const Column& c : columns) len += c.width + (wide && c.type == 'C' ? 256u * c.decimals : 0u);
  return len;
}

// Lays the columns out by the header's record length where it can hold
// them; see read_layout.
std::optional<Defect> lay_out_any(Layout& layout) {
  const std::uint64_t wide = widths_len(layout.columns, true);
  const std::uint64_t narrow = widths_len(layout.columns, false);
  const std::uint32_t given = layout.header.record_len;
  // A decimals byte of a "C" column is its width's high byte only where
  // that is what the header's record length says, or where nothing says
  // otherwise and the record still fits in that length.
  const bool use_wide = wide == given || (narrow != given && wide <= given);
  const std::uint64_t columns_len = use_wide ? wide : narrow;
  if (use_wide) {
    for (Column& c : layout.columns) {
      if (c.type != 'C') continue;
      c.width = static_cast<std::uint16_t>(c.width + 256u * c.decimals);
      c.decimals = 0;
    }
  }
  lay_out(layout.columns);
  if (columns_len > kMaxRecordLen) return Defect::kRecordTooLong;
  if (columns_len <= given) {
    layout.record_len = given;
    if (columns_len < given) {
      layout.notes.push_back("the header gives records of " + std::to_string(given) + " bytes, its columns " +
                             std::to_string(columns_len) + ": the header's length is taken");
    }
  } else {
    layout.record_len = static_cast<std::uint32_t>(columns_len);
    layout.notes.push_back("the header gives records of " + std::to_string(given) + " bytes, too few for its " +
                           "columns: their " + std::to_string(columns_len) + " bytes are taken");
  }
  return std::nullopt;
}

std::variant<Layout, Defect> read_any_layout(platform::File& file, Layout layout) {
  if (version_name(layout.header.version).empty()) return Defect::kUnknownVersion;
  const bool level7 = is_level7(layout.header);
  const std::size_t first = level7 ? kLevel7HeaderSize : kHeaderSize;
  if (layout.header.header_len < first + 1) return Defect::kHeaderTooShort;
  if (layout.header.header_len > layout.file_size) return Defect::kHeaderPastFile;
  std::vector<std::uint8_t> rest(layout.header.header_len - first);
  if (!read_at(file, first, rest.data(), rest.size())) return Defect::kUnreadable;
  AnyDescriptors descriptors = parse_any_descriptors(rest, level7);
  if (descriptors.runs_past) return Defect::kDescriptorsRunPast;
  layout.columns = std::move(descriptors.columns);
  if (const std::optional<Defect> defect = lay_out_any(layout)) return *defect;
  return layout;
}

}  // namespace

std::variant<Layout, Defect> read_layout(platform::File& file, Rules rules) {
  Layout layout;
  HeaderBytes bytes{};
  if (!read_at(file, 0, bytes.data(), bytes.size())) return Defect::kShortHeader;
  layout.header = parse_header(bytes);
  if (rules == Rules::kStageTwo && !is_table_version(layout.header.version)) return Defect::kWrongVersion;
  const std::optional<std::uint64_t> size = file.size();
  if (!size) return Defect::kUnreadable;
  layout.file_size = *size;
  if (rules == Rules::kAnyWriter) return read_any_layout(file, std::move(layout));
  if (const std::optional<Defect> defect = header_defect(layout.header, *size)) return *defect;
  std::vector<std::uint8_t> rest(layout.header.header_len - kHeaderSize);
  if (!read_at(file, kHeaderSize, rest.data(), rest.size())) return Defect::kUnreadable;
  Descriptors descriptors = parse_descriptors(rest);
  if (const std::optional<Defect> defect = descriptors_defect(descriptors)) return *defect;
  layout.columns = std::move(descriptors.columns);
  layout.record_len = static_cast<std::uint32_t>(descriptors.record_len);
  return layout;
}

std::string_view defect_text(Defect defect) {
  switch (defect) {
    case Defect::kShortHeader:
      return "not a dBASE table (shorter than its header)";
    case Defect::kUnreadable:
      return "not a valid table: its header cannot be read";
    case Defect::kWrongVersion:
      return "not a dBASE III table: its first byte is not 0x03 or 0x83";
    case Defect::kUnknownVersion:
      return "not a dBASE table: its first byte is no version of dBASE, FoxBASE or FoxPro";
    case Defect::kHeaderTooShort:
      return "not a valid table: its header length is too short to hold a header";
    case Defect::kHeaderPastFile:
      return "not a valid table: its header length lies past the end of the file";
    case Defect::kDescriptorsRunPast:
      return "not a valid table: a column description runs past the header";
    case Defect::kRecordTooLong:
      return "not a valid table: its columns add up to a record over 65,535 bytes";
  }
  return "not a valid table";
}

std::string_view version_name(std::uint8_t version) {
  for (const VersionName& v : kVersions) {
    if (v.version == version) return v.name;
  }
  return {};
}

}  // namespace dbf
