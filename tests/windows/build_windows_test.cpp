// build_windows_test.cpp - tavrelh build as built for Windows: the bundled
// example gives the bytes that the two stages give there, APP.hlp in
// another case of its name is found, and a read-only help table is one
// line with the library left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/windows/win32.h"
#include "support/test_support.h"
#include "windows/support/full_path.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using namespace testing_support::programs;

class BuildWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two trees with the same source: the stages work in s and the tool in b, so neither sees the
    // other's output.
    for (const char* dir : {"s", "b"}) {
      dir_.make_dir(dir);
      dir_.make_dir(std::string(dir) + "\\SHOP");
      dir_.write(std::string(dir) + "\\SHOP.hlp", testing_support::read_file(kSourceDir + "\\examples\\SHOP.hlp"));
    }
    env_ = testing_support::current_env();
    // A value from the caller's environment would otherwise reach the programs. PATH is then cut
    // down to stage two's directory.
    env_.erase("TVL_L");
    env_["PATH"] = kStageTwo.substr(0, kStageTwo.find_last_of("\\/"));
  }

  RunResult run(const std::string& program, const char* arg0, const std::string& cwd,
                const std::vector<std::string>& args) {
    RunOptions options;
    options.cwd = dir_.at(cwd);
    options.env = env_;
    return testing_support::run(program, arg0, args, options);
  }

  // The help table without its date (bytes 1 to 3).
  std::string table_of(const std::string& library) const {
    std::string table = dir_.read(library + "\\helptext.dbf");
    // The date is replaced so that tables written on two different days compare equal. A missing
    // or short table is left as it is, and the comparison shows it.
    if (table.size() > 4) table.replace(1, 3, "DAT");
    return table;
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
};

// The source is SHOP.hlp but is asked for as shop.HLP. The message repeats the name as typed,
// while the files land in the existing SHOP directory because Windows ignores case in names.
TEST_F(BuildWindows, SameBytesAsTheStages) {
  ASSERT_EQ(run(kStageOne, "tavrelh1", "s", {"SHOP"}).status, 0);
  const RunResult r = run(kTool, "tavrelh", "b", {"build", "shop.HLP"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "built shop: 8 records\n");
  EXPECT_EQ(dir_.read("b\\SHOP\\helptext.txt"), dir_.read("s\\SHOP\\helptext.txt"));
  EXPECT_EQ(testing_support::hex(table_of("b\\SHOP")), testing_support::hex(table_of("s\\SHOP")));
  // The exact list also shows that no temporary file stays behind.
  EXPECT_EQ(dir_.list("b\\SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

TEST_F(BuildWindows, ReadOnlyHelpTableIsOneLineAndChangesNothing) {
  dir_.write("b\\SHOP\\helptext.txt", "old store");
  dir_.write("b\\SHOP\\helptext.dbf", "old table");
  ASSERT_TRUE(SetFileAttributesA(dir_.at("b\\SHOP\\helptext.dbf").c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult r = run(kTool, "tavrelh", "b", {"build", "SHOP"});
  // Cleared before the checks, because Windows does not delete a read-only file and the temporary
  // directory has to be removed.
  SetFileAttributesA(dir_.at("b\\SHOP\\helptext.dbf").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tavrelh: SHOP\\helptext.dbf: read-only\n");
  // The text store could be written, yet it must keep its old bytes: a new store beside an old
  // table would not match it.
  EXPECT_EQ(dir_.read("b\\SHOP\\helptext.txt"), "old store");
  EXPECT_EQ(dir_.read("b\\SHOP\\helptext.dbf"), "old table");
  EXPECT_EQ(dir_.list("b\\SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

// Another program holds the help table open, sharing it in one of these
// ways: the build says so and leaves the library as it was.
TEST_F(BuildWindows, AHeldHelpTableIsNamedAsHeldAndChangesNothing) {
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(share);
    dir_.write("b\\SHOP\\helptext.txt", "old store");
    dir_.write("b\\SHOP\\helptext.dbf", "old table");
    const HANDLE held = CreateFileA(dir_.at("b\\SHOP\\helptext.dbf").c_str(), GENERIC_READ, share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const RunResult r = run(kTool, "tavrelh", "b", {"build", "SHOP"});
    CloseHandle(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavrelh: SHOP\\helptext.dbf: held by another process\n");
    EXPECT_EQ(dir_.read("b\\SHOP\\helptext.txt"), "old store");
    EXPECT_EQ(dir_.read("b\\SHOP\\helptext.dbf"), "old table");
    EXPECT_EQ(dir_.list("b\\SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
    EXPECT_FALSE(dir_.exists("b\\SHOP.hl2"));
  }
}

// A drive letter that names no drive of the system.
std::string missing_drive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if ((drives & (DWORD{1} << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
  }
  return "";
}

// The tool's words on Windows: a path it joins for a page of a site takes
// the system's separator, and a drive that is not there is named as such.
TEST_F(BuildWindows, MessagesNameWindowsPathsAndMissingDrives) {
  ASSERT_EQ(run(kTool, "tavrelh", "b", {"build", "SHOP"}).status, 0);
  dir_.make_dir("b\\site\\page-0001.html");
  const std::string q = missing_drive();
  ASSERT_FALSE(q.empty());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"export", "--html", "SHOP", "-o", "site"}, "tavrelh: site\\page-0001.html: cannot be opened (access denied)\n"},
      {{"export", "--html", "SHOP", "-o", q + "\\x.html"}, "tavrelh: " + q + "\\x.html: no such drive\n"},
      {{"decompile", "SHOP", "-o", q + "x.hlp"}, "tavrelh: " + q + "x.hlp: no such drive\n"},
      {{"export", "--html", "SHOP", "-o", q + "\\site"},
       "tavrelh: " + q + "\\site: cannot make the directory (no such drive)\n"},
      {{"list", q + "\\SHOP"}, "tavrelh: " + q + "\\SHOP\\helptext.dbf: no such drive\n"},
      {{"build", q + "\\SHOP"}, "tavrelh: " + q + "\\SHOP.hlp: no such drive\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(kTool, "tavrelh", "b", c.args);
    EXPECT_NE(r.status, 0) << c.args[0];
    EXPECT_EQ(r.err, c.err);
  }
}

// A drive alone or its root is no application name for build nor for the
// commands that read a library; "C:SHOP" is one.
TEST_F(BuildWindows, ADriveOrItsRootIsNoApplicationName) {
  dir_.write("b\\.hlp", dir_.read("b\\SHOP.hlp"));
  const std::string drive = dir_.at("b").substr(0, 2);
  for (const std::string& name : {drive, drive + "\\", drive + "/", drive + ".hlp"}) {
    const RunResult r = run(kTool, "tavrelh", "b", {"build", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "tavrelh: build: '" + name +
                         "' is no application name: give APP or APP.hlp (tavrelh build --help for usage)\n");
  }
  for (const std::string& name : {drive, drive + "\\"}) {
    const RunResult r = run(kTool, "tavrelh", "b", {"list", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "tavrelh: application name '" + name +
                         "' is a drive: the library would go into its root; give the application's name\n");
  }
  EXPECT_FALSE(std::filesystem::exists(drive + "\\helptext.txt"));
  EXPECT_EQ(run(kTool, "tavrelh", "b", {"build", drive + "SHOP"}).status, 0);
  EXPECT_TRUE(dir_.exists("b\\SHOP\\helptext.dbf"));
}

}  // namespace
