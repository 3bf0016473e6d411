// library_files.cpp - the help library's directory and file paths, and
// the words of a wait for its lock.
#include "common/library_files.h"

namespace common {

namespace {

// Adds no separator, so an extension must bring its own dot.
std::string joined(std::string_view first, std::string_view second) {
  std::string path(first);
  path.append(second);
  return path;
}

// The backslash is added whatever the library ends in: "LIB" gives "LIB\helptext.txt", and a
// library that already ends in a backslash gets a second one.
std::string in_library(std::string_view library, std::string_view name) {
  std::string path(library);
  path += '\\';
  path.append(name);
  return path;
}

}  // namespace

std::string library_directory(std::string_view application, const std::optional<std::string>& tvl_l) {
  // Blanks matter to the test only: " LIB " is returned with its blanks, while " " gives the
  // application name.
  if (!tvl_l || tvl_l->find_first_not_of(" \t\r\n") == std::string::npos) return std::string(application);
  return *tvl_l;
}

std::string library_directory(std::string_view application, EnvLookup env) {
  return library_directory(application, env(kLibraryVariable));
}

std::string lock_wait_message(std::string_view library) {
  std::string text = "waiting for another run on help library '";
  text.append(library);
  text += '\'';
  return text;
}

// A directory in the name stays, so "sub/SHOP" gives "sub/SHOP.hlp".
std::string source_path(std::string_view application) { return joined(application, kSourceExtension); }
std::string index_path(std::string_view application) { return joined(application, kIndexExtension); }
std::string text_store_path(std::string_view library) { return in_library(library, kTextStoreName); }
std::string help_table_path(std::string_view library) { return in_library(library, kHelpTableName); }
std::string structure_table_path(std::string_view library) { return in_library(library, kStructureTableName); }

}  // namespace common
