// help_table.cpp - streaming, lenient reader of help tables.
#include "tool/reading/help_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dbf/layout.h"
#include "platform/path.h"
#include "tool/cli/open_error.h"

namespace tool {

namespace {

// Opens a table of help records and hands them out one at a time from a buffer of whole records.
// Opening reads the layout, matches the ten cells to columns by name and notes where each lies,
// then places the file at the first record. A table with the wrong columns still opens: the reason
// is left in the info's `refusal`, which the caller has to look at before trusting the records.
// Reading then copies each cell out by its noted offset and width and has its text and number
// worked out.
constexpr std::size_t kReadBlock = 1 << 16;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// "NAME C(20)", "POP N(10,2)".
std::string described(const dbf::Column& c) {
  std::string text = c.name;
  text += ' ';
  text += c.type;
  text += '(';
  text += std::to_string(c.width);
  // Decimals are left out for a character column, where only the width is shown.
  if (c.decimals != 0 && c.type != 'C') {
    text += ',';
    text += std::to_string(c.decimals);
  }
  text += ')';
  return text;
}

// " (it has NAME C(20), POP N(10))", the first kShownColumns of them.
constexpr std::size_t kShownColumns = 12;
std::string columns_it_has(const std::vector<dbf::Column>& columns) {
  if (columns.empty()) return " (it has no columns)";
  std::string text = " (it has ";
  for (std::size_t i = 0; i < columns.size() && i < kShownColumns; ++i) {
    if (i > 0) text += ", ";
    text += described(columns[i]);
  }
  // With 15 columns, 12 are named and the text ends in ", and 3 more)".
  if (columns.size() > kShownColumns) {
    text += ", and ";
    text += std::to_string(columns.size() - kShownColumns);
    text += " more";
  }
  text += ')';
  return text;
}

std::string names(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& n : list) {
    if (!text.empty()) text += ", ";
    text += n;
  }
  return text;
}

bool is_dbase3(std::uint8_t version) { return dbf::is_table_version(version); }

// Why the table is no help table, as a message goes on after its path; ""
// when it is one. Each of the ten cells needs a column: a number column
// ("N" or "F") or characters ("C"), and in tables of the later versions
// plain "N" or "C" columns, whose records other versions lay out alike.
std::string refusal(const dbf::Layout& layout, const std::array<const dbf::Column*, kCells>& cells,
                    const std::vector<std::string>& twice) {
  std::vector<std::string> missing;
  std::vector<std::string> unfit;
  const std::uint8_t version = layout.header.version;
  for (int i = 0; i < kCells; ++i) {
    const dbf::Column* c = cells[i];
    if (c == nullptr) {
      missing.emplace_back(cell_name(i));
    } else if (is_dbase3(version) ? (c->type != 'N' && c->type != 'F' && c->type != 'C')
                                  : (c->type != 'N' && c->type != 'C')) {
      unfit.push_back(described(*c));
    }
  }
  if (missing.empty() && unfit.empty() && twice.empty()) return "";
  if (missing.empty() && twice.empty() && !is_dbase3(version)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", version);  // NOLINT(cert-err33-c): it fits
    std::string text = " is a ";
    text += hex;
    text += ", ";
    text += dbf::version_name(version);
    text += unfit.size() == 1 ? " table whose column " : " table whose columns ";
    text += names(unfit);
    text += " cannot be read as a help table's: save it as dBASE III";
    return text;
  }
  std::string why;
  if (!missing.empty()) {
    why = missing.size() == 1 ? "no column " : "no columns ";
    why += names(missing);
  }
  if (!unfit.empty()) {
    if (!why.empty()) why += "; ";
    why += names(unfit);
    why += unfit.size() == 1 ? " is not a number column" : " are not number columns";
  }
  if (!twice.empty()) {
    // Readers differ on which of two such columns counts (the first, the
    // last): no value read from either can be trusted.
    if (!why.empty()) why += "; ";
    why += twice.size() == 1 ? "column " : "columns ";
    why += names(twice);
    why += " given twice";
  }
  std::string text = " is not a help table: ";
  text += why;
  text += columns_it_has(layout.columns);
  return text;
}

// Finds the ten cells among the columns by name, wherever they stand; a
// cell's name on two columns refuses the table.
void place_cells(const dbf::Layout& d, TableInfo& info) {
  std::array<const dbf::Column*, kCells> cells{};
  std::array<bool, kCells> repeated{};
  bool standard = d.columns.size() == kCells;
  for (std::size_t c = 0; c < d.columns.size(); ++c) {
    const dbf::Column& column = d.columns[c];
    for (int i = 0; i < kCells; ++i) {
      if (column.name != upper(cell_name(i))) continue;
      if (cells[i] != nullptr) {
        repeated[i] = true;
      } else {
        cells[i] = &column;
        info.offset[i] = column.offset;
        info.width[i] = column.width;
        info.decimals[i] = column.decimals;
      }
    }
    if (standard && (column.name != upper(cell_name(static_cast<int>(c))) || column.type != 'N' ||
                     column.width != cell_width(static_cast<int>(c)) || column.decimals != 0)) {
      standard = false;
    }
  }
  info.record_len = d.record_len;
  info.standard = standard;
  info.notes = d.notes;
  std::vector<std::string> twice;
  for (int i = 0; i < kCells; ++i) {
    if (cells[i] == nullptr) info.missing.emplace_back(cell_name(i));
    if (repeated[i]) twice.emplace_back(cell_name(i));
  }
  info.refusal = refusal(d, cells, twice);
}

}  // namespace

std::unique_ptr<HelpTable> HelpTable::open(const std::string& dos_path, std::string& error) {
  std::optional<platform::File> file = open_for_reading(dos_path, error);
  if (!file) return nullptr;
  // An empty file gets its own words before the layout is read; if the size cannot be had, the
  // layout reader decides.
  if (const std::optional<std::uint64_t> size = file->size(); size && *size == 0) {
    error = "is empty";
    return nullptr;
  }
  std::variant<dbf::Layout, dbf::Defect> read = dbf::read_layout(*file, dbf::Rules::kAnyWriter);
  if (const dbf::Defect* defect = std::get_if<dbf::Defect>(&read)) {
    error = std::string(dbf::defect_text(*defect));
    return nullptr;
  }
  const dbf::Layout& layout = std::get<dbf::Layout>(read);
  TableInfo info;
  info.file_size = layout.file_size;
  info.header_len = layout.header.header_len;
  info.header_records = layout.header.n_records;
  // Has to come before the record count below, which divides by the record length set here.
  place_cells(layout, info);
  const std::uint64_t body = info.file_size - info.header_len;
  // Counts whole records only: a body of 1050 bytes with records of 100 gives 10, and the last 50
  // bytes are not read as a record. The cap keeps a huge file within 32 bits.
  info.file_records = static_cast<std::uint32_t>(std::min<std::uint64_t>(body / info.record_len, UINT32_MAX));
  // The layout reader has moved the file's position, and fill() reads on from wherever it stands.
  if (!file->seek(info.header_len)) {
    error = std::string(dbf::defect_text(dbf::Defect::kUnreadable));
    return nullptr;
  }
  return std::unique_ptr<HelpTable>(new HelpTable(std::move(*file), std::move(info)));
}

HelpTable::HelpTable(platform::File file, TableInfo info) : file_(std::move(file)), info_(std::move(info)) {
  // Whole records per buffer.
  const std::size_t per_buf = std::max<std::size_t>(1, kReadBlock / info_.record_len);
  // Records of 100 bytes give 655 to a buffer, 65500 bytes. A record longer than the block still
  // gets a buffer of its full length.
  buf_.resize(per_buf * info_.record_len);
}

// Moves the unread tail to the front and reads on behind it; memmove, since the two ranges may
// overlap. False means less than one record is left, through the end of the file or a failed read,
// which `read_failed_` tells apart.
bool HelpTable::fill() {
  const std::size_t keep = end_ - at_;
  std::memmove(buf_.data(), buf_.data() + at_, keep);
  at_ = 0;
  end_ = keep;
  end_ += file_.read_full(buf_.data() + end_, buf_.size() - end_, read_failed_);
  return end_ - at_ >= info_.record_len;
}

const char* HelpTable::next_row() {
  if (number_ >= info_.header_records || number_ >= info_.file_records) return nullptr;
  if (end_ - at_ < info_.record_len && !fill()) return nullptr;
  const char* r = buf_.data() + at_;
  at_ += info_.record_len;
  ++number_;
  return r;
}

bool HelpTable::rewind() {
  at_ = 0;
  end_ = 0;
  number_ = 0;
  if (file_.seek(info_.header_len)) return true;
  read_failed_ = true;
  return false;
}

bool HelpTable::next(HelpRecord& record) {
  const char* r = next_row();
  if (r == nullptr) return false;
  record_from_row(r, info_.offset, info_.width, info_.decimals, number_, record);
  return true;
}

void record_from_row(const char* row, const std::array<std::uint32_t, kCells>& offset,
                     const std::array<std::uint32_t, kCells>& width, const std::array<std::uint16_t, kCells>& decimals,
                     std::uint32_t number, HelpRecord& record) {
  record.number = number;
  record.deleted = row[0] != ' ';
  for (int i = 0; i < kCells; ++i) record.bytes[i].assign(row + offset[i], width[i]);
  read_cells(record, decimals);
}

}  // namespace tool
