// import.h - append from delimited text: one record of the current table per
// line of a text file of comma-separated values, read byte by byte through a
// read buffer, each value stored as its characters, cut to the column width.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "stage2/index_input.h"
#include "stage2/tables.h"

namespace stage2 {

// Opens the index file for reading only, before anything is created or
// erased: a failed open is the open-error message with the Retry question
// naming it (access denied included); an empty File when the dispatch
// skips it.
platform::File open_index_file(Failures& failures, const std::string& path);

// Appends one record to the current table per line of `source`, the index
// file that open_index_file opened or lines in memory; source_path names it
// in messages. A source that is not open adds nothing and is not reported.
// Without a current table the program stops with "internal error 16" and
// the source is not read. A failed read stops the program with "read error"
// and the file name, the records read so far kept.
// At the end the help table's file is brought up to date (Tables::
// write_out): true when it then holds every record and a header that
// counts them, so that the index file may be erased.
[[nodiscard]] bool append_from_delimited(Tables& tables, std::string_view source_path, IndexInput source,
                                         char delimiter);

}  // namespace stage2
