// path_test.cpp - host paths and case-insensitive lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/file.h"
#include "platform/path.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

TEST(HostPath, BackslashesBecomeSlashesAndNothingElseChanges) {
  EXPECT_EQ(platform::to_host("SHOP\\temporar"), "SHOP/temporar");
  EXPECT_EQ(platform::to_host("D:\\HELP\\\\helptext.txt"), "D:/HELP//helptext.txt");
  EXPECT_EQ(platform::to_host("\\helptext.txt"), "/helptext.txt");
  EXPECT_EQ(platform::to_host("  \\x"), "  /x");
}

TEST(Resolve, ExactMatchWinsThenFirstCaseVariantInByteOrder) {
  TempDir dir;
  dir.make_dir("Shop");
  dir.write("Shop/TEMPORAR.DBF", "a");
  dir.write("Shop/temporar.DBF", "b");
  const std::string base = dir.path() + "\\";
  // No exact "temporar.dbf": the variants are TEMPORAR.DBF and temporar.DBF,
  // and 'T' < 't' in byte order.
  EXPECT_EQ(platform::resolve(base + "SHOP\\temporar.dbf"), dir.path() + "/Shop/TEMPORAR.DBF");
  EXPECT_EQ(platform::resolve(base + "SHOP\\temporar.DBF"), dir.path() + "/Shop/temporar.DBF");
  // A missing file keeps the spelling as built.
  EXPECT_EQ(platform::resolve(base + "shop\\helptext.dbf"), dir.path() + "/Shop/helptext.dbf");
  EXPECT_EQ(platform::resolve(base + "none\\x"), dir.path() + "/none/x");
}

TEST(Resolve, DoubledSeparatorStays) {
  TempDir dir;
  dir.make_dir("help");
  dir.write("help/HelpText.txt", "");
  EXPECT_EQ(platform::resolve(dir.path() + "\\HELP\\\\helptext.txt"), dir.path() + "/help//HelpText.txt");
}

struct OpenCase {
  const char* name;
  const char* path;  // below the temp dir
  platform::OpenMode mode;
  int dos_error;
};

TEST(OpenFile, DosErrorCodes) {
  TempDir dir;
  dir.make_dir("lib");
  dir.write("lib/ro.dbf", "x");
  ::chmod(dir.at("lib/ro.dbf").c_str(), 0444);
  dir.write("plain", "x");
  const OpenCase cases[] = {
      {"missing file", "lib\\none.dbf", platform::OpenMode::kReadWriteExclusive, platform::kFileNotFound},
      {"missing dir", "nodir\\x.dbf", platform::OpenMode::kReadWriteExclusive, platform::kPathNotFound},
      {"file as dir", "plain\\x.dbf", platform::OpenMode::kReadWriteExclusive, platform::kPathNotFound},
      {"read-only for writing", "lib\\RO.DBF", platform::OpenMode::kReadWriteExclusive, platform::kAccessDenied},
      {"read-only create", "lib\\ro.dbf", platform::OpenMode::kCreateExclusive, platform::kAccessDenied},
      {"read-only for reading", "lib\\ro.dbf", platform::OpenMode::kRead, 0},
      {"directory", "lib", platform::OpenMode::kReadWriteExclusive, platform::kAccessDenied},
  };
  for (const auto& c : cases) {
    auto r = platform::open_file(dir.path() + "\\" + c.path, c.mode);
    EXPECT_EQ(r.dos_error, c.dos_error) << c.name;
    EXPECT_EQ(r.file.is_open(), c.dos_error == 0) << c.name;
  }
}

TEST(OpenFile, ExclusiveUseGivesSharingViolationAndCreateDoesNotCutTheHeldFile) {
  TempDir dir;
  dir.write("t.dbf", "keep");
  auto first = platform::open_file(dir.path() + "\\T.DBF", platform::OpenMode::kReadWriteExclusive);
  ASSERT_EQ(first.dos_error, 0);
  EXPECT_EQ(platform::open_file(dir.path() + "\\t.dbf", platform::OpenMode::kReadWriteExclusive).dos_error,
            platform::kSharingViolation);
  EXPECT_EQ(platform::open_file(dir.path() + "\\t.dbf", platform::OpenMode::kCreateExclusive).dos_error,
            platform::kSharingViolation);
  EXPECT_EQ(dir.read("t.dbf"), "keep");
  // Shared reading is still allowed.
  EXPECT_EQ(platform::open_file(dir.path() + "\\t.dbf", platform::OpenMode::kRead).dos_error, 0);
}

TEST(EraseFile, FindsTheFileInAnotherCase) {
  TempDir dir;
  dir.write("TEMPORAR.DBF", "x");
  EXPECT_EQ(platform::erase_file(dir.path() + "\\temporar.dbf"), 0);
  EXPECT_FALSE(dir.exists("TEMPORAR.DBF"));
  EXPECT_EQ(platform::erase_file(dir.path() + "\\temporar.dbf"), platform::kFileNotFound);
}

}  // namespace
