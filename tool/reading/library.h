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
  std::string application;  // "" for a library named by its directory alone
  std::string directory;    // the help library directory, as built
  std::string table;        // <directory>\helptext.dbf, as the stages build it
  std::string store;        // <directory>\helptext.txt
  // <application>.hl2, where stage one leaves it. For a library named by
  // its directory alone, <directory>.hl2: the index file of the application
  // whose library the stages put in the directory of its name; "" when the
  // directory is no application name.
  std::string index;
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

// True when something stands at the index file's name (a FIFO or a device
// too, which is not opened): a run of stage two or of tavrelh build did not
// finish, and the text store and the help table may not belong together.
bool index_file_left(const Library& lib);

// The command that finishes an unfinished library, whichever step its run
// ended in: a build from the help source ("tavrelh build SHOP", with
// --library when the library is not the one that the build finds itself).
std::string finishing_command(const Library& lib);

// Whether open_library says that the library is unfinished: on standard
// error, once per index file in the process; or not at all, for a caller
// that reports it in its own way (check's finding).
enum class UnfinishedNotice { kOnStandardError, kLeftToCaller };

struct OpenLibrary {
  Library paths;
  std::unique_ptr<HelpTable> table;
  std::unique_ptr<TextStore> store;
};

// Opens the help table at `dos_path` read-only and shared. A file that
// cannot be opened or is no help table is said on standard error, and the
// result is nullptr.
std::unique_ptr<HelpTable> open_help_table(const std::string& dos_path);

// Opens the help table and the text store read-only and shared. On failure
// a message is out on standard error and the result is empty. An
// unfinished library is said so first, as `notice` asks; the command's
// status is its own either way.
std::optional<OpenLibrary> open_library(std::string_view application, const std::optional<std::string>& directory,
                                        UnfinishedNotice notice = UnfinishedNotice::kOnStandardError);

// The help text of a record, as far as the text store holds it: empty when
// its offset or length is no number or negative.
std::string_view record_text(const HelpRecord& record, TextStore& store);

}  // namespace tool
