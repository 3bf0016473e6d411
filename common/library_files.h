// library_files.h - the files of a help library and where they lie: the help
// source and the index file beside the application name, the text store,
// the help table and the structure table in the help library directory,
// which TVL_L names (read here alone). Paths are built by plain concatenation, with backslashes, and shown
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

// The environment variable that names the help library directory.
inline constexpr char kLibraryVariable[] = "TVL_L";

// The help library directory from TVL_L's value (nullopt when absent): the
// value when it holds a character other than blank, TAB, CR and LF, used
// exactly as found; the application name otherwise (absent, empty or
// blank).
std::string library_directory(std::string_view application, const std::optional<std::string>& tvl_l);

// Looks an environment variable up by its exact name: its value, empty
// values included, or nullopt when absent (platform::env_value).
using EnvLookup = std::optional<std::string> (*)(const char* name);

// The help library directory with TVL_L looked up through `env`: the one
// place where the variable is read. Both stages and the help library tool
// take it so, and only for a call they accept (--help and --version read
// nothing).
std::string library_directory(std::string_view application, EnvLookup env);

// What a run writes once when another run holds the lock of the help
// library `library` (or of its index file's directory), before it waits;
// each program adds its own line ends and writes it on its own stream.
std::string lock_wait_message(std::string_view library);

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
