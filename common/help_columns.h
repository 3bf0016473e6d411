// help_columns.h - the help table's ten numeric columns, in the order in
// which an index line's values fill them, with their widths.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace common {

struct HelpColumn {
  std::string_view name;
  std::size_t width;
};

inline constexpr std::array<HelpColumn, 10> kHelpColumns = {{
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
}};

}  // namespace common
