// file_watch_test.cpp - the watch that build --watch and the browser share:
// which changes in the file's directory count, under which names, and the
// two ways of taking them (a wait, and a look without waiting).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/file_watch.h"
#include "platform/full_screen.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

struct ChangeCase {
  const char* name;
  const char* watched;  // the name the watch is given, in dir/
  std::function<void(const TempDir&)> change;
  bool wakes;   // an event in the directory: a wait on the watch wakes
  bool counts;  // the event is about the file
};

// dir/SHOP.hlp and dir/OTHER.hlp exist before the watch starts. The
// kernel queues an event before the call that caused it returns, so the
// watch sees it at once: no waiting.
TEST(FileWatch, WhichChangesCount) {
  const ChangeCase cases[] = {
      {"written in place", "SHOP.hlp", [](const TempDir& d) { d.write("dir/SHOP.hlp", "new"); }, true, true},
      {"renamed over it", "SHOP.hlp",
       [](const TempDir& d) {
         d.write("dir/SHOP.new", "new");
         ASSERT_EQ(std::rename(d.at("dir/SHOP.new").c_str(), d.at("dir/SHOP.hlp").c_str()), 0);
       },
       true, true},
      {"linked to its name anew", "SHOP.hlp",
       [](const TempDir& d) {
         ASSERT_EQ(::unlink(d.at("dir/SHOP.hlp").c_str()), 0);
         ASSERT_EQ(::link(d.at("dir/OTHER.hlp").c_str(), d.at("dir/SHOP.hlp").c_str()), 0);
       },
       true, true},
      {"named in another case", "shop.HLP", [](const TempDir& d) { d.write("dir/SHOP.hlp", "new"); }, true, true},
      {"made under another case", "new.HLP", [](const TempDir& d) { d.write("dir/NEW.hlp", "new"); }, true, true},
      {"another file written", "SHOP.hlp", [](const TempDir& d) { d.write("dir/OTHER.hlp", "new"); }, true, false},
      {"a longer name written", "SHOP.hlp", [](const TempDir& d) { d.write("dir/SHOP.hlp~", "new"); }, true, false},
      {"read only", "SHOP.hlp", [](const TempDir& d) { static_cast<void>(d.read("dir/SHOP.hlp")); }, false, false},
      {"nothing", "SHOP.hlp", [](const TempDir&) {}, false, false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.make_dir("dir");
    dir.write("dir/SHOP.hlp", "old");
    dir.write("dir/OTHER.hlp", "other");
    std::string error;
    const std::unique_ptr<platform::FileWatch> watch =
        platform::FileWatch::open(dir.path() + "\\DIR\\" + c.watched, error);
    ASSERT_NE(watch, nullptr) << error;
    c.change(dir);
    EXPECT_EQ(platform::wait_for_input(-1, watch.get(), 0),
              c.wakes ? platform::Wake::kWatch : platform::Wake::kTimeout);
    EXPECT_EQ(watch->changed(), c.counts);
    // Taken: nothing is left for the next look.
    EXPECT_FALSE(watch->changed());
  }
}

// A wait returns once a save has come and settled; changes already taken
// by a look are not seen again.
TEST(FileWatch, WaitReturnsAfterASave) {
  TempDir dir;
  dir.write("SHOP.hlp", "old");
  std::string error;
  const std::unique_ptr<platform::FileWatch> watch = platform::FileWatch::open(dir.at("SHOP.hlp"), error);
  ASSERT_NE(watch, nullptr) << error;
  dir.write("SHOP.hlp", "one");
  dir.write("SHOP.hlp", "two");
  EXPECT_TRUE(watch->wait_for_change());
  EXPECT_FALSE(watch->changed());
}

TEST(FileWatch, AMissingDirectoryCannotBeWatched) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(platform::FileWatch::open(dir.path() + "\\none\\SHOP.hlp", error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
