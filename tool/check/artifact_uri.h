// artifact_uri.h - the URI by which a SARIF log names a file
// (artifactLocation.uri, a URI reference): a relative path as a relative
// reference with forward slashes (MISTAKES/helptext.dbf), an absolute one
// as a file URI (file:///C:/help/MISTAKES.hlp, file:///srv/help/SHOP.hlp,
// file://server/share/SHOP.hlp). Every byte but letters, digits, "-._~"
// and the separators is written as %XX (a blank as %20), so that no name
// reads as a scheme, a query or a fragment.
#pragma once

#include <string>
#include <string_view>

namespace tool {

// How a path is read: with drive letters, backslashes and \\server\share
// (Windows), or with '/' alone (POSIX).
enum class PathStyle { kPosix, kWindows };

std::string artifact_uri(std::string_view path, PathStyle style);

// The URI of a path as the host shows it. On Windows a path that depends
// on the current directory of a drive (C:SHOP.hlp, \help\SHOP.hlp) is made
// absolute first, since a URI cannot say which drive's.
std::string artifact_uri(std::string_view path);

}  // namespace tool
