// library_files_test.cpp - what a run of both stages does to the files it
// puts in place, end to end with the built programs: a file with other
// names (a hard-linked snapshot) is replaced, never written through; a
// replaced output keeps the permissions and the owner of the one before;
// the structure table goes by the name it was made under, and leftovers of
// earlier runs by any spelling of theirs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/library_runs.h"
#include "support/test_support.h"

namespace {

using library_runs::help_source;
using library_runs::stage_env;
using testing_support::TempDir;

testing_support::RunResult run_stages(const TempDir& dir) {
  return testing_support::run(TAVRELH1_PATH, "tavrelh1", {"SHOP"},
                              {.cwd = dir.path(), .env = stage_env(), .input = "", .timeout_seconds = 60});
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A snapshot made with hard links (cp -al, as rsnapshot makes them) of a
// built library, and a hard link standing at the structure table's name:
// a rebuild from an edited source leaves every other name's bytes as they
// were.
TEST(LinkedFiles, AHardLinkedSnapshotKeepsItsBytes) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  ASSERT_EQ(run_stages(dir).status, 0);
  dir.make_dir("snap");
  dir.write("snap/temporar.DBF", "a file of the snapshot");
  std::filesystem::create_hard_link(dir.at("snap/temporar.DBF"), dir.at("SHOP/temporar.DBF"));
  for (const std::string name : {"helptext.txt", "helptext.dbf"}) {
    std::filesystem::create_hard_link(dir.at("SHOP/" + name), dir.at("snap/" + name));
  }
  const std::string store = dir.read("snap/helptext.txt");
  const std::string table = dir.read("snap/helptext.dbf");

  dir.write("SHOP.hlp", help_source(5));
  ASSERT_EQ(run_stages(dir).status, 0);
  EXPECT_EQ(dir.read("snap/helptext.txt"), store);
  EXPECT_EQ(dir.read("snap/helptext.dbf"), table);
  EXPECT_EQ(dir.read("snap/temporar.DBF"), "a file of the snapshot");
  EXPECT_NE(dir.read("SHOP/helptext.dbf"), table);
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
}

// Outputs of mode 600 (and 640 for a table replaced because a snapshot
// shares it) come back with the same mode whatever the umask, and, where
// the run may set it (as root), with the same owner and group.
TEST(ReplacedFiles, KeepTheirModeAndOwner) {
  const bool root = ::geteuid() == 0;
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  ASSERT_EQ(run_stages(dir).status, 0);
  std::filesystem::create_hard_link(dir.at("SHOP/helptext.dbf"), dir.at("snapshot.dbf"));
  ASSERT_EQ(::chmod(dir.at("SHOP/helptext.txt").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.at("SHOP/helptext.dbf").c_str(), 0640), 0);
  if (root) {
    ASSERT_EQ(::chown(dir.at("SHOP/helptext.txt").c_str(), 1234, 1235), 0);
    ASSERT_EQ(::chown(dir.at("SHOP/helptext.dbf").c_str(), 1236, 1237), 0);
  }

  dir.write("SHOP.hlp", help_source(4));
  const mode_t umask_before = ::umask(0);
  const testing_support::RunResult result = run_stages(dir);
  ::umask(umask_before);
  ASSERT_EQ(result.status, 0) << result.err;
  const struct stat store = stat_of(dir.at("SHOP/helptext.txt"));
  const struct stat table = stat_of(dir.at("SHOP/helptext.dbf"));
  EXPECT_EQ(store.st_mode & 07777, 0600u);
  EXPECT_EQ(table.st_mode & 07777, 0640u);
  EXPECT_EQ(table.st_nlink, 1u) << "the table was written through the snapshot's link";
  if (root) {
    EXPECT_EQ(store.st_uid, 1234u);
    EXPECT_EQ(store.st_gid, 1235u);
    EXPECT_EQ(table.st_uid, 1236u);
    EXPECT_EQ(table.st_gid, 1237u);
  }
}

// A user's temporar.dbf beside the temporar.DBF that an earlier run left:
// the run makes its structure table at the exact name temporar.DBF and
// erases that one, never the user's file.
TEST(StructureTable, IsErasedByTheNameItWasMadeUnder) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  dir.write("SHOP/temporar.dbf", "the user's file");
  dir.write("SHOP/temporar.DBF", "left by a killed run");
  const testing_support::RunResult result = run_stages(dir);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt", "temporar.dbf"}));
  EXPECT_EQ(dir.read("SHOP/temporar.dbf"), "the user's file");
}

// Temporaries that ended runs left under another spelling of the target
// (a run spelled shop, a text store then spelled helptext.txt beside
// today's HELPTEXT.TXT) are leftovers like the others.
TEST(Leftovers, OfACaseVariantSpellingAreRemoved) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.write("SHOP.hlp", help_source(3));
  dir.write("SHOP/HELPTEXT.TXT", "previous text store");
  const std::string ended = "99999999";
  dir.write("SHOP/.helptext.txt." + ended + "-0.tmp", "left by a killed run");
  dir.write(".shop.HL2." + ended + "-0.tmp", "left by a killed run");
  const testing_support::RunResult result = run_stages(dir);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(dir.list("SHOP"), (std::vector<std::string>{"HELPTEXT.TXT", "helptext.dbf"}));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
}

}  // namespace
