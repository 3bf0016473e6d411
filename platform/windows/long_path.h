// long_path.h - host paths as the wide Win32 calls take them. The classic
// limit of a path is MAX_PATH (260) characters, and 248 for a directory
// that is made; a path whose full form reaches that goes in the long form
// (\\?\C:\dir\..., \\?\UNC\server\share\...), which reaches any path the
// file system allows (about 32,767 characters). A shorter path goes as it
// is, so the system reads it exactly as the ANSI calls did.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `host_path` (bytes in the ANSI code page, as the ANSI calls take them)
// in UTF-16: as it is when its full form is short, else the long form of
// its full path. Paths already in a long or device form (\\?\, \\.\) stay.
std::wstring wide_path(std::string_view host_path);

// The absolute path that the system makes of `path` (against the current
// directory, or a drive's own; separators made backslashes, "." and ".."
// taken out, doubled separators made one); empty when it cannot.
std::wstring full_wide_path(const std::wstring& path);

// A name from the system (UTF-16) in the ANSI code page, as the ANSI calls
// give names back.
std::string narrow_name(std::wstring_view name);

}  // namespace platform
