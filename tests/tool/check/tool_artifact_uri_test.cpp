// tool_artifact_uri_test.cpp - the URIs by which check's SARIF log names its
// files, for paths as Windows and as POSIX write them: forward slashes,
// absolute paths as file URIs, and every byte that would end a path, start
// a query or read as a scheme escaped.
#include <gtest/gtest.h>

#include "tool/check/artifact_uri.h"

namespace {

using tool::artifact_uri;
using tool::PathStyle;

struct UriCase {
  const char* path;
  PathStyle style;
  const char* uri;
};

TEST(ArtifactUri, OfWindowsAndPosixPaths) {
  const UriCase cases[] = {
      {"C:\\help\\MISTAKES.hlp", PathStyle::kWindows, "file:///C:/help/MISTAKES.hlp"},
      {"d:/help/SHOP.hlp", PathStyle::kWindows, "file:///d:/help/SHOP.hlp"},
      {"MISTAKES\\helptext.dbf", PathStyle::kWindows, "MISTAKES/helptext.dbf"},
      {"..\\help\\SHOP.hlp", PathStyle::kWindows, "../help/SHOP.hlp"},
      {"\\\\server\\share\\SHOP.hlp", PathStyle::kWindows, "file://server/share/SHOP.hlp"},
      {"\\\\?\\C:\\long\\SHOP.hlp", PathStyle::kWindows, "file:///C:/long/SHOP.hlp"},
      {"\\\\?\\UNC\\server\\share\\SHOP.hlp", PathStyle::kWindows, "file://server/share/SHOP.hlp"},
      {"C:\\My Help\\50% #1?.hlp", PathStyle::kWindows, "file:///C:/My%20Help/50%25%20%231%3F.hlp"},
      // A drive's current directory has no URI: the colon cannot stand
      // where it would read as a scheme.
      {"C:SHOP.hlp", PathStyle::kWindows, "C%3ASHOP.hlp"},
      {"/srv/help/SHOP.hlp", PathStyle::kPosix, "file:///srv/help/SHOP.hlp"},
      {"SHOP/helptext.dbf", PathStyle::kPosix, "SHOP/helptext.dbf"},
      {"C:SHOP/x.hlp", PathStyle::kPosix, "C%3ASHOP/x.hlp"},
      {"a\\b", PathStyle::kPosix, "a%5Cb"},
      {"caf\xc3\xa9.hlp", PathStyle::kPosix, "caf%C3%A9.hlp"},
  };
  for (const UriCase& c : cases) EXPECT_EQ(artifact_uri(c.path, c.style), c.uri) << c.path;
}

}  // namespace
