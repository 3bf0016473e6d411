// library_files.h - the files of a help library and where they lie: the help
// source and the index file beside the application name, the text store,
// the help table and the structure table in the help library directory.
// Paths are built by plain concatenation, with backslashes, and shown
// exactly as built (platform/path.h maps them to the host's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::string_view kSourceExtension = ".hlp";
inline constexpr std::string_view kIndexExtension = ".hl2";
inline constexpr std::string_view kTextStoreName = "helptext.txt";
inline constexpr std::string_view kHelpTableName = "helptext.dbf";
// Stage two's structure table, named without its extension as the table
// services take it; its file is the name with kTableExtension.
inline constexpr std::string_view kStructureTableName = "temporar";
inline constexpr std::string_view kTableExtension = ".dbf";

// TVL_L when it holds a character other than blank, TAB, CR and LF, used
// exactly as found; the application name otherwise (TVL_L absent, empty or
// blank).
std::string library_directory(std::string_view application, const std::optional<std::string>& tvl_l);

// <application>.hlp and <application>.hl2.
std::string source_path(std::string_view application);
std::string index_path(std::string_view application);
// <library>\helptext.txt, <library>\helptext.dbf and <library>\temporar
// (the structure table as the table services name it; its file is
// structure_table_path + kTableExtension).
std::string text_store_path(std::string_view library);
std::string help_table_path(std::string_view library);
std::string structure_table_path(std::string_view library);

}  // namespace common
