// banner.h - the texts that both stages show in their banner.
#pragma once

#include <string_view>

namespace common {

// The title line: the product by the programs' own name and a version.
inline constexpr std::string_view kTitleLine = "TAVRELH Help File Compiler, version 1.0";
inline constexpr std::string_view kSecondLine = "Clipper Code Generator's Help File Maintenance Program.";

}  // namespace common
