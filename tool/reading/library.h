// library.h - where a help library lies: its directory by the stages' rule
// (TVL_L when it holds more than blanks, TABs, CRs and LFs, else the
// application name) or as --library names it, and its files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tool/cli/inputs.h"
#include "tool/reading/help_table.h"
#include "tool/reading/text_store.h"

namespace tool {

struct Library {
  std::string application;
  std::string directory;  // the help library directory, as built
  std::string table;  // <directory>\helptext.dbf, as the stages build it
  std::string store;  // <directory>\helptext.txt
  std::string index;  // <application>.hl2, where stage one leaves it
};

// The help library directory: `directory`, --library's value, when given;
// otherwise the stages' (common::library_directory, which reads TVL_L).
std::string library_directory(std::string_view application, const std::optional<std::string>& directory);

// The files of the library in library_directory(application, directory).
Library locate_library(std::string_view application, const std::optional<std::string>& directory);

// The library's files as the output of a command that reads it must leave
// them: the help table and the text store, which are read; its directory,
// its index file and its help source (those of an application name).
Inputs library_inputs(const Library& lib);

// A path as built, as the user's system names it (for messages).
std::string shown(std::string_view dos_path);

struct OpenLibrary {
  Library paths;
  std::unique_ptr<HelpTable> table;
  std::unique_ptr<TextStore> store;
};

// Opens the help table and the text store read-only and shared. On failure
// a message is out on standard error and the result is empty.
std::optional<OpenLibrary> open_library(std::string_view application, const std::optional<std::string>& directory);

// The help text of a record, as far as the text store holds it: empty when
// its offset or length is no number or negative.
std::string_view record_text(const HelpRecord& record, TextStore& store);

}  // namespace tool
