// import.h - append from delimited text: one record of the current table per
// line of a text file of comma-separated values, read byte by byte through a
// read buffer, each value stored as its characters, cut to the column width.
#pragma once

#include <string_view>

#include "stage2/table.h"

namespace stage2 {

constexpr char kValueSeparator = ',';

// Appends one record to the current table per line of the file at
// source_path, opened for reading only. A file that cannot be opened adds
// nothing and is not reported. Without a current table the program stops
// with "internal error 16" and the file is not touched.
void append_from_delimited(Tables& tables, std::string_view source_path, char delimiter);

}  // namespace stage2
