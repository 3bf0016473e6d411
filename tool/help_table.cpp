// help_table.cpp - streaming, lenient reader of help tables.
#include "tool/help_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/open_error.h"

#include "platform/path.h"
#include "stage2/bytes.h"
#include "stage2/table.h"

namespace tool {

namespace {

// Bytes asked for per refill, an upper limit unless a single record is longer; the constructor
// rounds it down to whole records.
constexpr std::size_t kReadBlock = 1 << 16;

// One read may deliver less than asked, hence the loop. End of file and a read error both give
// false, and the caller cannot tell them apart.
bool read_exactly(platform::File& file, std::uint8_t* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const long n = file.read(buf + done, len - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The columns of the header: names upper-cased, and where each lies.
struct Layout {
  // Parallel vectors: the same index in each is the same column, in file order.
  std::vector<std::string> names;
  std::vector<char> types;
  std::vector<std::uint32_t> widths;
};

// `rest` starts right behind the fixed header. The walk ends at the terminator byte or where a
// whole descriptor no longer fits, so a missing terminator does not lead past the end.
Layout parse_descriptors(const std::vector<std::uint8_t>& rest) {
  Layout layout;
  for (std::size_t at = 0; at + stage2::kDescSize <= rest.size() && rest[at] != stage2::kTerminator;
       at += stage2::kDescSize) {
    const std::uint8_t* d = &rest[at];
    std::string name;
    for (std::size_t i = 0; i < stage2::kDescNameSize && d[i] != 0 && d[i] != ' '; ++i) {
      name.push_back(static_cast<char>(d[i] >= 'a' && d[i] <= 'z' ? d[i] - 'a' + 'A' : d[i]));
    }
    const char type = static_cast<char>(d[stage2::kDescType]);
    std::uint32_t width = d[stage2::kDescWidth];
    // A character column may be wider than 255: its decimals byte is the high byte of the width,
    // so width 44 with decimals 1 means 1 * 256 + 44 = 300.
    if (type == 'C') width |= static_cast<std::uint32_t>(d[stage2::kDescDecimals]) << 8;
    layout.names.push_back(name);
    layout.types.push_back(type);
    layout.widths.push_back(width);
  }
  return layout;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void place_cells(const Layout& layout, TableInfo& info) {
  // Byte 0 of a record is its deletion flag, so the first column starts at 1.
  std::uint32_t offset = 1;
  bool standard = layout.names.size() == kCells;
  for (std::size_t c = 0; c < layout.names.size(); ++c) {
    for (int i = 0; i < kCells; ++i) {
      // Width 0 stands for a cell not placed yet. Of two columns with the same name the first
      // wins, and the second still moves the offset on.
      if (layout.names[c] == upper(cell_name(i)) && info.width[i] == 0) {
        info.offset[i] = offset;
        info.width[i] = layout.widths[c];
      }
    }
    // The table is standard when count, order, names, types and widths all agree. Testing
    // `standard` first also keeps c within the known cells, since a differing count has already
    // made it false.
    if (standard && (layout.names[c] != upper(cell_name(static_cast<int>(c))) || layout.types[c] != 'N' ||
                     layout.widths[c] != cell_width(static_cast<int>(c)))) {
      standard = false;
    }
    offset += layout.widths[c];
  }
  // Summed from the descriptors and at least 1 because of the flag byte, so the divisions by it in
  // open and in the constructor cannot be by zero.
  info.record_len = offset;
  info.standard = standard;
  for (int i = 0; i < kCells; ++i) {
    // A missing column is noted here and does not make open fail.
    if (info.width[i] == 0) info.missing.emplace_back(cell_name(i));
  }
}

}  // namespace

std::unique_ptr<HelpTable> HelpTable::open(const std::string& dos_path, std::string& error) {
  platform::OpenResult opened = platform::open_file(dos_path, platform::OpenMode::kRead);
  if (!opened.file.is_open()) {
    error = open_error_text(opened.dos_error);
    return nullptr;
  }
  std::array<std::uint8_t, stage2::kHeaderSize> h{};
  const std::optional<std::uint64_t> size = opened.file.size();
  if (!size || !read_exactly(opened.file, h.data(), h.size())) {
    error = "not a dBASE table (shorter than its header)";
    return nullptr;
  }
  // The low three bits decide, so a version byte of 0x83 counts the same as 0x03.
  if ((h[stage2::kHeaderVersion] & 0x07) != stage2::kVersion) {
    error = "not a dBASE III table (version byte " + std::to_string(h[stage2::kHeaderVersion]) + ")";
    return nullptr;
  }
  TableInfo info;
  info.file_size = *size;
  info.header_len = stage2::get_le16(&h[stage2::kHeaderLength]);
  info.header_records = stage2::get_le32(&h[stage2::kHeaderRecords]);
  // 32n+33 (one terminator byte, as many tools write) and 32n+34 both read.
  if (info.header_len < stage2::kHeaderSize + 1 || info.header_len > info.file_size) {
    error = "not a valid table (header length " + std::to_string(info.header_len) + ")";
    return nullptr;
  }
  // The length check above keeps this subtraction from wrapping. Reading exactly this many bytes
  // leaves the file at the first record, where fill() goes on.
  std::vector<std::uint8_t> rest(info.header_len - stage2::kHeaderSize);
  if (!read_exactly(opened.file, rest.data(), rest.size())) {
    error = "not a valid table (its header cannot be read)";
    return nullptr;
  }
  place_cells(parse_descriptors(rest), info);
  const std::uint64_t body = info.file_size - info.header_len;
  // The division drops a partial record at the end: a body of 1000 bytes with records of 300 gives
  // 3.
  info.file_records = static_cast<std::uint32_t>(std::min<std::uint64_t>(body / info.record_len, UINT32_MAX));
  return std::unique_ptr<HelpTable>(new HelpTable(std::move(opened.file), std::move(info)));
}

HelpTable::HelpTable(platform::File file, TableInfo info) : file_(std::move(file)), info_(std::move(info)) {
  // Whole records per buffer.
  const std::size_t per_buf = std::max<std::size_t>(1, kReadBlock / info_.record_len);
  // Records of 300 bytes give 218 per buffer, 65400 bytes; a record longer than the block gets a
  // buffer of its own length. The sizes come from info_, as the parameter has been moved from.
  buf_.resize(per_buf * info_.record_len);
}

bool HelpTable::fill() {
  const std::size_t keep = end_ - at_;
  // The unread tail moves to the front so that a record split between two reads becomes
  // contiguous; source and target may overlap, hence memmove.
  std::memmove(buf_.data(), buf_.data() + at_, keep);
  at_ = 0;
  end_ = keep;
  while (end_ < buf_.size()) {
    const long n = file_.read(buf_.data() + end_, buf_.size() - end_);
    // An error is remembered but does not discard what was read before it: whole records already
    // in the buffer are still delivered.
    if (n < 0) read_failed_ = true;
    if (n <= 0) break;
    end_ += static_cast<std::size_t>(n);
  }
  return end_ - at_ >= info_.record_len;
}

bool HelpTable::next(HelpRecord& record) {
  // The smaller of the two counts ends the table, so neither a header count that is too high nor
  // bytes behind the counted records yield extra records.
  if (number_ >= info_.header_records || number_ >= info_.file_records) return false;
  if (end_ - at_ < info_.record_len && !fill()) return false;
  // Taken after fill(), which moves the bytes within the buffer.
  const char* r = buf_.data() + at_;
  at_ += info_.record_len;
  record.number = ++number_;
  // Any byte but a blank counts as deleted, not just '*'.
  record.deleted = r[0] != ' ';
  for (int i = 0; i < kCells; ++i) {
    // A missing cell has width 0 and gets an empty string, which also clears what a reused record
    // held from the call before.
    record.bytes[i].assign(r + info_.offset[i], info_.width[i]);
  }
  read_cells(record);
  return true;
}

}  // namespace tool
