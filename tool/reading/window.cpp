// window.cpp - a help window's rectangle written out.
#include "tool/reading/window.h"

namespace tool {

std::string Window::text() const {
  return std::to_string(top) + "," + std::to_string(left) + "-" + std::to_string(bottom) + "," + std::to_string(right);
}

}  // namespace tool
