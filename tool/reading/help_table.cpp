// help_table.cpp - streaming, lenient reader of help tables.
#include "tool/reading/help_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/cli/open_error.h"
#include "tool/reading/read_full.h"

#include "platform/path.h"
#include "stage2/table_format.h"

namespace tool {

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

bool read_exactly(platform::File& file, std::uint8_t* buf, std::size_t len) {
  bool failed = false;
  return read_full(file, buf, len, failed) == len;
}

std::string defect_text(stage2::Defect defect) {
  switch (defect) {
    case stage2::Defect::kShortHeader:
      return "not a table: shorter than a table header";
    case stage2::Defect::kWrongVersion:
      return "not a dBASE III table: its first byte is not 0x03 or 0x83";
    case stage2::Defect::kHeaderTooShort:
      return "not a valid table: its header length is below 34";
    case stage2::Defect::kHeaderPastFile:
      return "not a valid table: its header length lies past the end of the file";
    case stage2::Defect::kDescriptorsRunPast:
      return "not a valid table: a column description runs past the header";
    case stage2::Defect::kRecordTooLong:
      return "not a valid table: its columns add up to a record over 65,535 bytes";
  }
  return "not a valid table";
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Finds the ten cells among the columns by name (the first column of a
// name counts), wherever they stand.
void place_cells(const stage2::Descriptors& d, TableInfo& info) {
  bool standard = d.columns.size() == kCells;
  for (std::size_t c = 0; c < d.columns.size(); ++c) {
    const stage2::Column& column = d.columns[c];
    for (int i = 0; i < kCells; ++i) {
      if (column.name == upper(cell_name(i)) && info.width[i] == 0) {
        info.offset[i] = column.offset;
        info.width[i] = column.width;
      }
    }
    if (standard && (column.name != upper(cell_name(static_cast<int>(c))) || column.type != 'N' ||
                     column.width != cell_width(static_cast<int>(c)) || column.decimals != 0)) {
      standard = false;
    }
  }
  info.record_len = static_cast<std::uint32_t>(d.record_len);
  info.standard = standard;
  for (int i = 0; i < kCells; ++i) {
    if (info.width[i] == 0) info.missing.emplace_back(cell_name(i));
  }
}

}  // namespace

std::unique_ptr<HelpTable> HelpTable::open(const std::string& dos_path, std::string& error) {
  std::optional<platform::File> file = open_for_reading(dos_path, error);
  if (!file) return nullptr;
  std::array<std::uint8_t, stage2::kHeaderSize> h{};
  const std::optional<std::uint64_t> size = file->size();
  if (!size || !read_exactly(*file, h.data(), h.size())) {
    error = "not a dBASE table (shorter than its header)";
    return nullptr;
  }
  // The header and its descriptors are taken by stage two's rules, which
  // read a header of 32n+33 (one terminator byte) and either kind of year.
  const stage2::Header header = stage2::parse_header(h);
  if (const auto defect = stage2::header_defect(header, *size)) {
    error = defect_text(*defect);
    return nullptr;
  }
  TableInfo info;
  info.file_size = *size;
  info.header_len = header.header_len;
  info.header_records = header.n_records;
  std::vector<std::uint8_t> rest(info.header_len - stage2::kHeaderSize);
  if (!read_exactly(*file, rest.data(), rest.size())) {
    error = "not a valid table: its header cannot be read";
    return nullptr;
  }
  const stage2::Descriptors descriptors = stage2::parse_descriptors(rest);
  if (const auto defect = stage2::descriptors_defect(descriptors)) {
    error = defect_text(*defect);
    return nullptr;
  }
  place_cells(descriptors, info);
  const std::uint64_t body = info.file_size - info.header_len;
  info.file_records = static_cast<std::uint32_t>(std::min<std::uint64_t>(body / info.record_len, UINT32_MAX));
  return std::unique_ptr<HelpTable>(new HelpTable(std::move(*file), std::move(info)));
}

HelpTable::HelpTable(platform::File file, TableInfo info) : file_(std::move(file)), info_(std::move(info)) {
  // Whole records per buffer.
  const std::size_t per_buf = std::max<std::size_t>(1, kReadBlock / info_.record_len);
  buf_.resize(per_buf * info_.record_len);
}

bool HelpTable::fill() {
  const std::size_t keep = end_ - at_;
  std::memmove(buf_.data(), buf_.data() + at_, keep);
  at_ = 0;
  end_ = keep;
  end_ += read_full(file_, buf_.data() + end_, buf_.size() - end_, read_failed_);
  return end_ - at_ >= info_.record_len;
}

bool HelpTable::next(HelpRecord& record) {
  if (number_ >= info_.header_records || number_ >= info_.file_records) return false;
  if (end_ - at_ < info_.record_len && !fill()) return false;
  const char* r = buf_.data() + at_;
  at_ += info_.record_len;
  record.number = ++number_;
  record.deleted = r[0] != ' ';
  for (int i = 0; i < kCells; ++i) {
    record.bytes[i].assign(r + info_.offset[i], info_.width[i]);
  }
  read_cells(record);
  return true;
}

}  // namespace tool
