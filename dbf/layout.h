// layout.h - the layout of a table read from its file: the header, the
// columns laid out in a record, where the records lie; or the defect that
// makes the file no table, with its text. Stage two and the help library
// tool open tables through this, each by its own rules.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "dbf/format.h"
#include "platform/file.h"

namespace dbf {

struct Layout {
  Header header;
  std::vector<Column> columns;  // laid out, offsets from 1
  std::uint32_t record_len = 1;  // from one record's start to the next
  std::uint64_t file_size = 0;
};

// The header and descriptors of the open file, read from its start: a file
// shorter than a header, a read that fails, or any defect of
// header_defect and descriptors_defect make it no table. Never reads past
// the file's end, and allocates at most the header length. The records lie
// from the header length on, record_len apart: 1 + the columns' widths.
std::variant<Layout, Defect> read_layout(platform::File& file);

// What a defect means, for messages ("not a valid table: ...").
std::string_view defect_text(Defect defect);

}  // namespace dbf
