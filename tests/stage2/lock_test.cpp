// lock_test.cpp - another program holds helptext.dbf for exclusive use
// (tools/flock_holder): stage two cannot replace the help table, its open
// shows the Retry prompt with code 32, and Y after the holder lets go opens
// the table and finishes the run with only this run's records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/spawn_support.h"
#include "support/test_support.h"

namespace {

using spawn_support::Child;
using spawn_support::start;
using spawn_support::wait_exit;
using spawn_support::wait_until;
using spawn_support::write_all;
using testing_support::TempDir;

const std::string kHolder = std::string(TOOLS_DIR) + "/flock_holder";

std::uint32_t le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

std::string index_lines(int n, int field) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "1,2," + std::to_string(field) + ",5,10,8,39,0,31,17\r\n";
  return s;
}

std::string text_of(const TempDir& dir, const char* name) { return dir.exists(name) ? dir.read(name) : ""; }

TEST(HeldHelpTable, RetryPromptWithCode32ThenYSucceedsOnceReleased) {
  TempDir dir;
  dir.make_dir("SHOP");
  // A help table of 4 records from an earlier run.
  dir.write("SHOP.hl2", index_lines(4, 7));
  const auto first = testing_support::run(TAVRELH2_PATH, "tavrelh2", {"SHOP"},
                                          {.cwd = dir.path(), .env = std::nullopt, .input = "", .timeout_seconds = 30});
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string previous = dir.read("SHOP/helptext.dbf");
  ASSERT_EQ(le32(previous, 4), 4u);
  dir.write("SHOP.hl2", index_lines(3, 8));

  Child holder;
  start(holder, {kHolder, dir.at("SHOP/helptext.dbf")}, dir.path(), dir.at("holder.out"), false);
  ASSERT_TRUE(wait_until([&] { return text_of(dir, "holder.out") == "held\n"; })) << text_of(dir, "holder.out");

  Child stage2;
  start(stage2, {TAVRELH2_PATH, "SHOP"}, dir.path(), dir.at("out"), false);
  ASSERT_TRUE(wait_until([&] { return text_of(dir, "out").find("Retry? (Y/N)") != std::string::npos; }))
      << text_of(dir, "out");
  const std::string prompt = text_of(dir, "out");
  EXPECT_NE(prompt.find("Proc TAVRELH2 line 0, open error SHOP\\helptext.dbf (32)"), std::string::npos) << prompt;
  // The held table was neither emptied nor replaced.
  EXPECT_EQ(dir.read("SHOP/helptext.dbf"), previous);
  EXPECT_EQ(wait_exit(stage2, 200), -1) << "the prompt did not wait";

  ::close(holder.input);  // the holder lets go
  holder.input = -1;
  ASSERT_EQ(wait_exit(holder, 5000), 0);
  write_all(stage2.input, "y");
  ::close(stage2.input);
  stage2.input = -1;
  EXPECT_EQ(wait_exit(stage2, 10000), 0) << text_of(dir, "out");

  const std::string out = text_of(dir, "out");
  EXPECT_NE(out.find("Help Texts for Application  SHOP  have been created"), std::string::npos) << out;
  // The help table could not be created anew while it was held, so the
  // open that Y repeated found the earlier one: its 4 records are dropped
  // and the table holds the 3 new ones alone, as a fresh one would.
  const std::string table = dir.read("SHOP/helptext.dbf");
  ASSERT_EQ(le32(table, 4), 3u);
  EXPECT_EQ(table.size(), 354u + 33 * 3 + 1);
  EXPECT_EQ(table.substr(32, 354 - 32), previous.substr(32, 354 - 32)) << "the same ten columns";
  EXPECT_EQ(table.substr(354 + 33 * 2, 10), " 1 2   8  ");
  EXPECT_FALSE(dir.exists("SHOP.hl2"));
  EXPECT_FALSE(dir.exists("SHOP/temporar.DBF"));
}

}  // namespace
