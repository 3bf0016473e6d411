// library.cpp - the help library's directory and files, and their opening
// for the commands that read it.
#include "tool/reading/library.h"

#include <set>

#include "common/application_name.h"
#include "common/library_files.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tool/cli/output.h"

namespace tool {

std::string library_directory(std::string_view application, const std::optional<std::string>& directory) {
  return directory ? *directory : common::library_directory(application, platform::env_value);
}

Library locate_library(std::string_view application, const std::optional<std::string>& directory) {
  const std::string dir = library_directory(application, directory);
  Library lib;
  lib.application = std::string(application);
  lib.directory = dir;
  lib.table = common::help_table_path(dir);
  lib.store = common::text_store_path(dir);
  if (!application.empty()) {
    lib.index = common::index_path(application);
  } else if (common::application_name_accepted(dir)) {
    lib.index = common::index_path(dir);
  }
  return lib;
}

Inputs library_inputs(const Library& lib) {
  Inputs inputs;
  inputs.add_read(lib.table, "the help table being read");
  inputs.add_read(lib.store, "the text store being read");
  inputs.add_kept(lib.directory, "the directory of the help library being read");
  if (!lib.application.empty()) {
    inputs.add_kept(lib.index, "the index file of the library being read");
    inputs.add_kept(common::source_path(lib.application), "the help source of the library being read");
  }
  return inputs;
}

std::string shown(std::string_view dos_path) { return platform::to_host(dos_path); }

bool index_file_left(const Library& lib) {
  if (lib.index.empty()) return false;
  return platform::is_special_file(lib.index) ||
         platform::open_file(lib.index, platform::OpenMode::kRead).file.is_open();
}

std::string finishing_command(const Library& lib) {
  const std::string application = lib.application.empty() ? lib.directory : lib.application;
  std::string command = "tavrelh build " + shown(application);
  if (common::library_directory(application, platform::env_value) != lib.directory) {
    command += " --library " + shown(lib.directory);
  }
  return command;
}

namespace {

// Says once per index file that the library beside it is unfinished, and
// what finishes it: a command that opens the library twice says it once.
void say_unfinished(const Library& lib) {
  static std::set<std::string> told;
  if (!told.insert(lib.index).second) return;
  message(shown(lib.directory) + ": the help library is unfinished (" + shown(lib.index) +
          " lies beside it): " + finishing_command(lib) + " finishes it");
}

}  // namespace

std::unique_ptr<HelpTable> open_help_table(const std::string& dos_path) {
  std::string error;
  std::unique_ptr<HelpTable> table = HelpTable::open(dos_path, error);
  if (!table) {
    message(shown(dos_path) + ": " + error);
    return nullptr;
  }
  if (!table->info().refusal.empty()) {
    message(shown(dos_path) + table->info().refusal);
    return nullptr;
  }
  return table;
}

std::optional<OpenLibrary> open_library(std::string_view application, const std::optional<std::string>& directory,
                                        UnfinishedNotice notice) {
  OpenLibrary lib;
  lib.paths = locate_library(application, directory);
  if (notice == UnfinishedNotice::kOnStandardError && index_file_left(lib.paths)) say_unfinished(lib.paths);
  // A table that is no help table ends every command here, before the text
  // store is looked at.
  lib.table = open_help_table(lib.paths.table);
  if (!lib.table) return std::nullopt;
  std::string error;
  lib.store = TextStore::open(lib.paths.store, error);
  if (!lib.store) {
    message(shown(lib.paths.store) + ": " + error);
    return std::nullopt;
  }
  return lib;
}

std::string_view record_text(const HelpRecord& record, TextStore& store) {
  const std::optional<long> offset = record.value[kOffset];
  const std::optional<long> len = record.value[kLength];
  // The sign check must come before the casts: a length of -1 would turn into a huge unsigned
  // count, which the store clips to everything from the offset to its end.
  if (!offset || !len || *offset < 0 || *len < 0) return {};
  return store.read(static_cast<std::uint64_t>(*offset), static_cast<std::size_t>(*len));
}

}  // namespace tool
