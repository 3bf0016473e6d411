// help_record.h - one record of a help table as the tool sees it: the ten
// cells as the file holds them and, where a cell holds a number, its value.
// Cells are read leniently (right-aligned numbers, NUL padding, a sign), so
// that tables written by other tools read the same as ours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/help_columns.h"

namespace tool {

// The help table's columns (common/help_columns.h) by the tool's names.
enum Cell : int {
  kViewset = common::kViewsetCell,
  kWindow = common::kWindowCell,
  kField = common::kFieldCell,
  kTop = common::kLeftUpRowCell,
  kLeft = common::kLeftUpColCell,
  kBottom = common::kRightDnRowCell,
  kRight = common::kRightDnColCell,
  kOffset = common::kHelpTextPCell,
  kLength = common::kHelpTextLCell,
  kLongest = common::kMaxLineLenCell,
};
constexpr int kCells = static_cast<int>(common::kHelpColumns.size());
static_assert(kLongest + 1 == kCells, "a Cell for every help table column, the last one last");

// The column's name as the structure rows spell it, and its width in a help
// table built by stage two.
inline std::string_view cell_name(int cell) { return common::kHelpColumns[cell].name; }
inline std::size_t cell_width(int cell) { return common::kHelpColumns[cell].width; }

struct HelpRecord {
  std::uint32_t number = 0;                       // from 1, in table order
  bool deleted = false;                           // the deletion flag is not a blank
  std::array<std::string, kCells> bytes;          // the cell as stored, padding included
  std::array<std::string, kCells> text;           // without surrounding blanks and NULs, nor,
                                                  // in a column with decimals, the point and
                                                  // zeros of "1.000"
  std::array<std::optional<long>, kCells> value;  // nullopt: not a number

  // "1,2,3" from the key cells' text.
  std::string key() const;
  // "5,10-8,39" from the window cells' text.
  std::string window() const;
};

// The cell's text without the blanks and NUL bytes around it.
std::string_view cell_text(std::string_view bytes);

// A number as tables hold them: an optional sign and at most 18 decimal
// digits, then optionally a point and zeros ("1.000" is 1), nothing else.
// nullopt for anything else, an empty cell and "1.5" included.
std::optional<long> cell_number(std::string_view text);

// Fills text and value from bytes; `decimals` are the decimals of each
// cell's column.
void read_cells(HelpRecord& record, const std::array<std::uint16_t, kCells>& decimals);

}  // namespace tool
