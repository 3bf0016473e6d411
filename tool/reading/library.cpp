// library.cpp - the help library's directory and files.
#include "tool/reading/library.h"

#include "common/library_files.h"
#include "platform/env.h"
#include "platform/path.h"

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
  lib.index = common::index_path(application);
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

}  // namespace tool

#include "tool/cli/output.h"

namespace tool {

std::optional<OpenLibrary> open_library(std::string_view application, const std::optional<std::string>& directory) {
  OpenLibrary lib;
  lib.paths = locate_library(application, directory);
  std::string error;
  lib.table = HelpTable::open(lib.paths.table, error);
  if (!lib.table) {
    message(shown(lib.paths.table) + ": " + error);
    return std::nullopt;
  }
  // A table that is no help table ends every command here, before the text
  // store is looked at.
  if (!lib.table->info().refusal.empty()) {
    message(shown(lib.paths.table) + lib.table->info().refusal);
    return std::nullopt;
  }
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
  if (!offset || !len || *offset < 0 || *len < 0) return {};
  return store.read(static_cast<std::uint64_t>(*offset), static_cast<std::size_t>(*len));
}

}  // namespace tool
