// help_table.cpp - streaming, lenient reader of help tables.
#include "tool/reading/help_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/cli/open_error.h"

#include "platform/path.h"
#include "dbf/layout.h"

namespace tool {

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Finds the ten cells among the columns by name (the first column of a
// name counts), wherever they stand.
void place_cells(const dbf::Layout& d, TableInfo& info) {
  bool standard = d.columns.size() == kCells;
  for (std::size_t c = 0; c < d.columns.size(); ++c) {
    const dbf::Column& column = d.columns[c];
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
  std::variant<dbf::Layout, dbf::Defect> read = dbf::read_layout(*file);
  if (const dbf::Defect* defect = std::get_if<dbf::Defect>(&read)) {
    error = std::string(dbf::defect_text(*defect));
    return nullptr;
  }
  const dbf::Layout& layout = std::get<dbf::Layout>(read);
  TableInfo info;
  info.file_size = layout.file_size;
  info.header_len = layout.header.header_len;
  info.header_records = layout.header.n_records;
  place_cells(layout, info);
  const std::uint64_t body = info.file_size - info.header_len;
  info.file_records = static_cast<std::uint32_t>(std::min<std::uint64_t>(body / info.record_len, UINT32_MAX));
  if (!file->seek(info.header_len)) {
    error = std::string(dbf::defect_text(dbf::Defect::kUnreadable));
    return nullptr;
  }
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
  end_ += file_.read_full(buf_.data() + end_, buf_.size() - end_, read_failed_);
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
