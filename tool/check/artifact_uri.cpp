// artifact_uri.cpp - SARIF's URIs of files (artifact_uri.h), after RFC 3986
// and the file scheme of RFC 8089.
#include "tool/check/artifact_uri.h"

#include "platform/path.h"

namespace tool {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool kept_as_it_is(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// The bytes of a path with '/' between its names, each other byte that is
// not kept written as %XX.
std::string escaped(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' || kept_as_it_is(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool has_drive(std::string_view path) { return path.size() >= 2 && is_letter(path[0]) && path[1] == ':'; }

std::string windows_uri(std::string_view path) {
  // The long forms name the same files: \\?\C:\x is C:\x, \\?\UNC\s\x is \\s\x.
  std::string p(path);
  if (p.rfind("\\\\?\\UNC\\", 0) == 0) {
    p = "\\\\" + p.substr(8);
  } else if (p.rfind("\\\\?\\", 0) == 0) {
    p = p.substr(4);
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.rfind("//", 0) == 0) return "file:" + escaped(p);  // //server/share/...
  if (has_drive(p) && p.size() > 2 && p[2] == '/') return "file:///" + p.substr(0, 2) + escaped(p.substr(2));
  return escaped(p);  // relative; a drive-relative "C:x" keeps its colon as %3A
}

}  // namespace

std::string artifact_uri(std::string_view path, PathStyle style) {
  switch (style) {
    case PathStyle::kWindows:
      return windows_uri(path);
    case PathStyle::kPosix:
      return !path.empty() && path[0] == '/' ? "file://" + escaped(path) : escaped(path);
  }
  return escaped(path);
}

std::string artifact_uri(std::string_view path) {
#ifdef _WIN32
  const bool rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  const bool unc = path.size() >= 2 && rooted && (path[1] == '\\' || path[1] == '/');
  const bool drive_relative = has_drive(path) && (path.size() == 2 || (path[2] != '\\' && path[2] != '/'));
  if ((rooted && !unc) || drive_relative)
    return artifact_uri(platform::full_host_path(std::string(path)), PathStyle::kWindows);
  return artifact_uri(path, PathStyle::kWindows);
#else
  return artifact_uri(path, PathStyle::kPosix);
#endif
}

}  // namespace tool
