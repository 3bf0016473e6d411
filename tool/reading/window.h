// window.h - a help window's rectangle on the 80 x 25 screen: rows top to
// bottom and columns left to right, both ends included, as a record's
// LeftUpRow, LeftUpCol, RightDnRow and RightDnCol give it.
#pragma once

#include <string>

#include "platform/console.h"

namespace tool {

using platform::kScreenColumns;
using platform::kScreenRows;

struct Window {
  long top = 0;
  long left = 0;
  long bottom = 0;
  long right = 0;

  long inside_rows() const { return bottom - top - 1; }
  long inside_columns() const { return right - left - 1; }
  // Every cell of the rectangle lies on the screen.
  bool fits() const { return top >= 0 && left >= 0 && bottom < kScreenRows && right < kScreenColumns; }
  bool empty() const { return bottom < top || right < left; }
  // "5,10-8,39"
  std::string text() const;
};

}  // namespace tool
