// library.h - the help library directory, the same for both stages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

// TVL_L when it holds a character other than blank, TAB, CR and LF, used
// exactly as found; the application name otherwise (TVL_L absent, empty or
// blank).
std::string library_directory(std::string_view application, const std::optional<std::string>& tvl_l);

}  // namespace common
