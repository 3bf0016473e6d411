// table_build.h - the sequence of table steps that builds a help table:
// the structure table with the ten columns' rows, the help table created
// from it, the structure table erased, the index lines imported. Stage
// two's driver runs it on its console's failure handling; the help library
// tool runs it with its failures returned, not prompted.
#pragma once

#include <string>
#include <string_view>

#include "stage2/index_input.h"
#include "stage2/tables.h"

namespace stage2 {

// The tables of the sequence, DOS-style paths without the extension that
// table_file_name adds: "SHOP\temporar", "SHOP\helptext.dbf".
struct HelpTablePaths {
  std::string structure;
  std::string help;
};

// Creates the structure table at `path` and fills it with one row per help
// table column (all numeric, no decimals, in column order); closed after.
void write_structure_table(Tables& tables, std::string_view path);

// The structure table written and reopened as the second table, the help
// table created from it and opened as the current table, the structure
// table erased. Every failure goes to the tables' dispatch.
void create_help_table(Tables& tables, const HelpTablePaths& paths);

// create_help_table, then the index lines imported into the help table
// (append_from_delimited, index_name naming the input in messages): true
// when the help table on disk then holds every record, so that the index
// file may be erased. The help table stays open as the current table.
[[nodiscard]] bool build_help_table(Tables& tables, const HelpTablePaths& paths, IndexInput index,
                                    std::string_view index_name);

struct BuildResult {
  bool ok = false;      // the help table holds every line's record and was closed
  std::string failure;  // otherwise the first failure, as stage two shows it
};

// The whole build with a failure handling that asks nothing: the first
// failure (an open or create error, a full disk, a numeric overflow, ...)
// ends the build and the tables are closed, as stage two's quit step
// closes them. `index` is the index file, or lines in memory; `index_name`
// names it in messages. `paths.help` may name a temporary; nothing else is
// written but the structure table, which is erased, also after a failure.
BuildResult build_help_table_unprompted(IndexInput index, std::string_view index_name, const HelpTablePaths& paths);

}  // namespace stage2
