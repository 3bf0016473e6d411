// help_columns.h - the help table's ten numeric columns, in the order in
// which an index line's values fill them, with their widths: the one place
// where a column's name and width are written.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace common {

struct HelpColumn {
  std::string_view name;
  std::size_t width;
};

// Every other list or count of the columns is derived from this one or
// tied to it by a static_assert, so that a column added here either
// reaches every reader and writer or stops the build where it does not.
inline constexpr auto kHelpColumns = std::to_array<HelpColumn>({
    {"Viewset", 2},
    {"Window", 4},
    {"Field", 3},
    {"LeftUpRow", 2},
    {"LeftUpCol", 2},
    {"RightDnRow", 2},
    {"RightDnCol", 2},
    {"HelpTextP", 7},
    {"HelpTextL", 5},
    {"MaxLineLen", 3},
});

// The columns by place: the key's three numbers, the window's corners, the
// text's offset, length and longest line.
enum HelpCell : std::size_t {
  kViewsetCell,
  kWindowCell,
  kFieldCell,
  kLeftUpRowCell,
  kLeftUpColCell,
  kRightDnRowCell,
  kRightDnColCell,
  kHelpTextPCell,
  kHelpTextLCell,
  kMaxLineLenCell,
};
static_assert(kMaxLineLenCell + 1 == kHelpColumns.size(), "a HelpCell for every column, the last one last");
inline constexpr std::size_t kKeyCells = 3;
inline constexpr std::size_t kFirstCornerCell = kLeftUpRowCell;
static_assert(kFirstCornerCell == kKeyCells, "the window's corners follow the key's numbers");

// The largest number a column of `width` digits holds unsigned: 99 for 2.
inline constexpr long column_max(std::size_t width) {
  long most = 1;
  for (std::size_t i = 0; i < width; ++i) most *= 10;
  return most - 1;
}
inline constexpr long cell_max(HelpCell cell) { return column_max(kHelpColumns[cell].width); }

}  // namespace common
