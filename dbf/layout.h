// layout.h - the layout of a table read from its file: the header, the
// columns laid out in a record, where the records lie; or the defect that
// makes the file no table, with its text. Stage two and the help library
// tool open tables through this, each by its own rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dbf/format.h"
#include "platform/file.h"

namespace dbf {

// Whose rules a table is read by.
enum class Rules {
  // Stage two's: byte 0 is 0x03 or 0x83, descriptors of 32 bytes up to a
  // 0x0D, "C", "N", "D", "L" and "M" columns (any other letter a "U" column
  // of width 0), a record 1 + the widths long; the header's record length
  // is not looked at.
  kStageTwo,
  // The help library tool's, for the tables that other programs write as
  // well: any version of the family (dBASE 7's descriptors of 48 bytes
  // after a header of 68), descriptors ended by 0x0D, 0x0A or 0x00, every
  // column type skipped by its width, and the records laid out by the
  // header's record length (below).
  kAnyWriter,
};

struct Layout {
  Header header;
  std::vector<Column> columns;   // laid out, offsets from 1; kAnyWriter: the type letter as found
  std::uint32_t record_len = 1;  // from one record's start to the next
  std::uint64_t file_size = 0;
  // kAnyWriter: where the header and the descriptors disagree on the
  // record's length, and which was taken.
  std::vector<std::string> notes;
};

// The header and descriptors of the open file, read from its start: a file
// shorter than a header, a read that fails, or any defect of
// header_defect and descriptors_defect make it no table. Never reads past
// the file's end, and allocates at most the header length.
//
// The records lie from the header length on, record_len apart. kStageTwo:
// 1 + the columns' widths. kAnyWriter: the header's record length when the
// columns fit in it, a "C" column's decimals byte taken as the high byte of
// its width (as stage two writes it) when that adds up to the header's
// length and as decimals otherwise (as spreadsheets write it); where the
// header's length is too short for the columns, 1 + their widths, with a
// note; where it is longer, the header's, with a note.
std::variant<Layout, Defect> read_layout(platform::File& file, Rules rules = Rules::kStageTwo);

// What a defect means, for messages ("not a valid table: ...").
std::string_view defect_text(Defect defect);

// The name of a version byte of the family, "" for one that is none:
// "Visual FoxPro" for 0x30.
std::string_view version_name(std::uint8_t version);

}  // namespace dbf
