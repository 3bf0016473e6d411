// record_set.h - the records of a help library or of a help source, held in
// memory for the commands that look at all of them at once (diff, browse):
// the key, the window, the text's bytes and, for a source, the record's
// lines. A source is compiled by stage one's own compilation into memory;
// nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/reading/window.h"

namespace tool {

struct SetRecord {
  std::uint32_t number = 0;      // from 1, in table or source order
  std::string key;               // "1,2,3" as the table or the key line holds it
  std::string window_text;       // "5,10-8,39"
  std::optional<Window> window;  // nullopt when the four cells are no numbers
  std::string text;              // the help text's bytes, lines ended by CR LF
  long key_line = 0;             // a source's 1-based key line; 0 for a library
  long window_line = 0;          // a source's window line
  bool deleted = false;          // a library record whose deletion flag is set
};

struct RecordSet {
  std::string name;  // as messages show it: the table's path, or the source's
  bool source = false;
  std::vector<SetRecord> records;
};

// `text` with its ASCII letters in lower case.
std::string ascii_lowered(std::string text);
// Whether `name` ends in `tail` (lower case), ASCII letters in any case.
bool ends_in_any_case(const std::string& name, std::string_view tail);

// Whether a command's target names a help source: it ends in ".hlp" (any
// case).
bool is_source_target(const std::string& target);

// The whole of a file; nullopt with the words for the failure in `why`.
std::optional<std::string> read_source_file(const std::string& path, std::string& why);

// The records of a help source of these bytes, named `name`; nullopt with
// the words in `why` when stage one refuses it.
std::optional<RecordSet> source_records(std::string_view bytes, const std::string& name, std::string& why);

// The records of a help source; nullopt after a message when it cannot be
// read or stage one refuses it.
std::optional<RecordSet> load_source(const std::string& path);

struct OpenLibrary;
// The records of an open help library, read from its start; nullopt after
// a message when it cannot be read.
std::optional<RecordSet> load_library(OpenLibrary& lib);

// The records of the help library in `directory` (its helptext.dbf and
// helptext.txt); nullopt after a message when it cannot be read.
std::optional<RecordSet> load_library_directory(const std::string& directory);

}  // namespace tool
