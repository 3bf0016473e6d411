// library_build.h - a help library built in one process, as the two stages
// build it: stage one's compilation into the text store and index lines
// kept in memory, then stage two's table sequence on those lines. Both
// files are written as temporaries beside their targets and put in place
// only when both are complete, the help table last, under the library lock.
// Whatever stops the build (a failure, a signal) leaves the previous library
// as it was and nothing beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tool {

struct LibraryBuild {
  bool built = false;
  long records = 0;             // records in the help table
  // When not built: what failed and why, one line without "tavrelh: "
  // ("SHOP/helptext.dbf: read-only").
  std::string failure;
};

// Builds the library in the DOS-style directory `library` from the help
// source `source` (its bytes as stage one reads them). `on_wait` is called
// once when another run holds the library lock, before the wait.
// A source that stage one refuses gives a failure and touches nothing; the
// caller has shown the refusal's finding.
LibraryBuild build_library(std::string_view source, const std::string& library,
                           const std::function<void()>& on_wait);

// How a DOS-style path is shown in the tool's messages: with '/'.
std::string shown_path(std::string_view dos_path);

}  // namespace tool
