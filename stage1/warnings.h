// warnings.h - keys and windows that the help table cannot hold as the help
// source says. The record is still written as it stands; these say what the
// help table will hold instead, worked out by the rules by which the help
// table's import fills its ten numeric columns from an index line
// (common/index_line.h). Text quoted from the help source is written in
// caret notation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "stage1/compile.h"

namespace stage1 {

// A window corner the help table holds as it is: 0 to 99.
bool corner_fits(std::int16_t value);

// The reason for a warning on the key line, or nothing for a good key.
std::optional<std::string> key_warning(const CompiledRecord& record);
// The reason for a warning on the window line, or nothing when all four
// corners fit.
std::optional<std::string> window_warning(const CompiledRecord& record);

// A hook that writes both warnings of each record, as
// "\nwarning: file '<source>' line <n>: <reason>\n", through `write`.
class RecordWarnings : public RecordHook {
 public:
  using Write = std::function<void(std::string_view text)>;
  RecordWarnings(std::string source_path, Write write)
      : source_path_(std::move(source_path)), write_(std::move(write)) {}
  void record(const CompiledRecord& record) override;

 private:
  // A warning's text is built in text_: its head, then its reason, then
  // end_warning() adds the line end and writes it.
  void begin_warning(long line);
  void end_warning();

  std::string source_path_;
  Write write_;
  std::string line_;  // the record's index line, for the reasons
  std::string text_;
};

}  // namespace stage1
