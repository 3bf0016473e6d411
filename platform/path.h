// path.h - DOS-style paths as the programs build them, turned into host paths
// only when they are handed to the operating system.
//
// A path is built with backslashes and shown in messages exactly as built.
// Handing it to the OS turns each backslash into '/', nothing else: no drive
// letters, no normalising, a doubled separator stays doubled, and an empty
// directory part gives a path from the root. File names then match without
// regard to ASCII case: a component that does not exist with its exact
// spelling is looked up case-insensitively in its directory, the exact match
// winning and the first case variant in byte order taken otherwise.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Backslashes become '/'; every other byte stays as it is.
std::string to_host(std::string_view dos_path);

// to_host, then each component that does not exist with its exact spelling is
// replaced by its first case variant in byte order, when one exists. A
// component without any variant, and everything after it, stays as built, so
// a file created at the result gets the spelling of the path as built.
std::string resolve(std::string_view dos_path);

// The directory part of a host path ("." for a bare name, "/" for "/name").
std::string host_dir(const std::string& host_path);

// The absolute path that the system makes of a host path: against the
// current directory, and on Windows against a drive's own for "C:SHOP"
// ("\\help" on the current drive). The path as it is when it is absolute
// already or the system cannot say.
std::string full_host_path(const std::string& host_path);

// The separator of the host's own paths, for a name joined to a directory
// that the user gave: '\\' on Windows, '/' elsewhere.
#ifdef _WIN32
inline constexpr char kHostSeparator = '\\';
#else
inline constexpr char kHostSeparator = '/';
#endif

// The directory part of a DOS-style path as built: what stands before its
// last separator ('\\' or '/'), "." for a bare name, the separator itself
// for a name right after a leading one.
std::string dos_directory(std::string_view dos_path);

// True when the names are equal ignoring ASCII case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace platform
