// commands.h - the commands of tavrelh. Each returns the exit status:
// kExitFine, kExitFindings, kExitUsage (output.h).
#pragma once

#include <optional>
#include <string>

namespace tool {

struct CommonOptions {
  std::optional<std::string> library;  // --library DIR
  std::string code_page = "437";       // --codepage
};

struct ShowOptions {
  bool plain = false;  // 25 plain lines even on a terminal
  bool ascii = false;  // +-| in place of box characters
};

int run_list(const CommonOptions& common, const std::string& application, bool json);
int run_show(const CommonOptions& common, const std::string& key, const std::string& application,
             const ShowOptions& options);
// `target` is an application name, or a help source when it holds a dot.
int run_check(const CommonOptions& common, const std::string& target);
int run_decompile(const CommonOptions& common, const std::string& application, const std::optional<std::string>& out);
int run_export_html(const CommonOptions& common, const std::string& application,
                    const std::optional<std::string>& out);
// Each target a library directory, or a help source when it ends in .hlp.
int run_diff(const CommonOptions& common, const std::string& old_target, const std::string& new_target, bool json);

}  // namespace tool
