// layout.cpp - a table's header and descriptors read from its file, checked
// in the order of their bytes. The byte layout is format.h's.
#include "dbf/layout.h"

#include <optional>

namespace dbf {

namespace {

// Reads exactly len bytes at offset; false when fewer arrive.
[[nodiscard]] bool read_at(platform::File& file, std::uint64_t offset, std::uint8_t* buf, std::size_t len) {
  bool failed = false;
  return file.seek(offset) && file.read_full(buf, len, failed) == len;
}

}  // namespace

std::variant<Layout, Defect> read_layout(platform::File& file) {
  Layout layout;
  HeaderBytes bytes{};
  if (!read_at(file, 0, bytes.data(), bytes.size())) return Defect::kShortHeader;
  layout.header = parse_header(bytes);
  if (!is_table_version(layout.header.version)) return Defect::kWrongVersion;
  const std::optional<std::uint64_t> size = file.size();
  if (!size) return Defect::kUnreadable;
  layout.file_size = *size;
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
    case Defect::kHeaderTooShort:
      return "not a valid table: its header length is below 34";
    case Defect::kHeaderPastFile:
      return "not a valid table: its header length lies past the end of the file";
    case Defect::kDescriptorsRunPast:
      return "not a valid table: a column description runs past the header";
    case Defect::kRecordTooLong:
      return "not a valid table: its columns add up to a record over 65,535 bytes";
  }
  return "not a valid table";
}

}  // namespace dbf
