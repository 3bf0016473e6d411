// commands.h - the commands of tavrelh. Each returns the exit status:
// kExitFine, kExitFindings, kExitUsage (output.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool/cli/source_options.h"

namespace tool {

// The library and the source options (code_page is --codepage on every
// command that reads help texts).
struct CommonOptions : SourceOptions {
  std::optional<std::string> library;  // --library DIR
};

struct ShowOptions {
  bool plain = false;  // 25 plain lines even on a terminal
  bool ascii = false;  // +-| in place of box characters
};

int run_list(const CommonOptions& common, const std::string& application, bool json);
// The records of the help table file `table_path` alone, without texts.
int run_list_table(const CommonOptions& common, const std::string& table_path, bool json);
int run_show(const CommonOptions& common, const std::string& key, const std::string& application,
             const ShowOptions& options);
struct CheckOptions {
  // Application names, help sources (a name with a dot) and - for standard
  // input; none with --library: the library in that directory.
  std::vector<std::string> targets;
  std::string format = "gcc";  // gcc, json or sarif
  std::string color = "auto";  // auto, always or never
  bool list_codes = false;     // the table of codes in place of findings
};

int run_check(const CommonOptions& common, const CheckOptions& options);
int run_decompile(const CommonOptions& common, const std::string& application, const std::optional<std::string>& out);
int run_export_html(const CommonOptions& common, const std::string& application, const std::optional<std::string>& out);
// `target` is an application name, or a help source when it ends in .hlp.
int run_browse(const CommonOptions& common, const std::string& target);
// How diff writes what it finds: each record's change with its text's
// unified diff, one JSON object, a line per kind of change and a total
// (--stat), or nothing, the status alone telling (--quiet).
enum class DiffForm { kPlain, kJson, kStat, kQuiet };
// Each target a library directory, or a help source when it ends in .hlp.
int run_diff(const CommonOptions& common, const std::string& old_target, const std::string& new_target, DiffForm form);
// The language server on standard input and output: 0 after shutdown and
// exit, 1 for an exit or an end of the input without shutdown.
int run_lsp(const CommonOptions& common);

}  // namespace tool
