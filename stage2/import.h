// import.h - append from delimited text: one record of the current table per
// line of a text file of comma-separated values, read byte by byte through a
// read buffer, each value stored as its characters, cut to the column width.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "stage2/tables.h"

namespace stage2 {

constexpr char kValueSeparator = ',';

// Appends one record to the current table per line of the file at
// source_path, opened for reading only. A file that cannot be opened adds
// nothing and is not reported. Without a current table the program stops
// with "internal error 16" and the file is not touched.
// A failed read stops the program with "read error" and the file name, the
// records read so far kept.
void append_from_delimited(Tables& tables, std::string_view source_path, char delimiter);

// The same for a source that the caller has opened already (for reading);
// source_path names it in messages.
void append_from_delimited(Tables& tables, std::string_view source_path, platform::File source, char delimiter);

}  // namespace stage2
