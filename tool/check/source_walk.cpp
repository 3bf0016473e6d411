// source_walk.cpp - the help sources under a directory, in a fixed order.
#include "tool/check/source_walk.h"

#include "common/library_files.h"
#include "platform/directory_listing.h"
#include "platform/path.h"
#include "tool/cli/output.h"
#include "tool/reading/library.h"

namespace tool {

namespace {

// `name` in `dir`, joined with the system's own separator unless `dir`
// ends in one.
std::string joined(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir + name;
  std::string path = dir;
  path.push_back(platform::kHostSeparator);
  return path + name;
}

bool is_there(const std::string& dos_path) {
  return platform::file_facts(dos_path).kind != platform::FileKind::kMissing;
}

bool has_help_extension(const std::string& name) {
  return name.size() > 4 && platform::equal_ignoring_case(std::string_view(name).substr(name.size() - 4), ".hlp");
}

}  // namespace

bool is_source_directory(const std::string& target, const CommonOptions& common) {
  if (target.empty() || target == "-" || !platform::names_directory(target)) return false;
  if (is_there(common::help_table_path(target)) || is_there(common::text_store_path(target))) return false;
  const std::size_t name_at = target.find_last_of("/\\");
  const bool application_name = target.find('.', name_at == std::string::npos ? 0 : name_at + 1) == std::string::npos;
  return !application_name || !is_there(locate_library(target, common.library).table);
}

bool find_help_sources(const std::string& dir, std::vector<std::string>& sources) {
  std::vector<platform::DirectoryEntry> entries;
  bool whole = platform::list_directory(dir, entries);
  if (!whole) message("check: " + dir + ": the directory cannot be read to its end");
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.name.front() == '.') continue;
    const std::string path = joined(dir, entry.name);
    if (entry.kind == platform::FileKind::kDirectory && !entry.link) {
      whole = find_help_sources(path, sources) && whole;
    } else if (entry.kind == platform::FileKind::kFile && has_help_extension(entry.name)) {
      sources.push_back(path);
    }
  }
  return whole;
}

}  // namespace tool
