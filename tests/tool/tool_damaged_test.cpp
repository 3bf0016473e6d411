// tool_damaged_test.cpp - damaged libraries: every command of tavrelh ends
// with status 0, 1 or 2 on a help table and a text store with random bytes
// changed, cut short or grown: never by a signal, never with a sanitizer's
// report (in the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

using Damaged = ToolTest;

TEST_F(Damaged, EveryCommandEndsWithAStatus) {
  build("SHOP", testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp"));
  const std::string table = read("SHOP/helptext.dbf");
  const std::string store = read("SHOP/helptext.txt");
  std::mt19937 rng(14);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int i = 0; i < 60; ++i) {
    std::string t = table;
    std::string s = store;
    switch (i % 4) {
      case 0:  // bytes of the header and descriptors changed
        for (int k = 0; k < 4; ++k) t[pick(354)] = static_cast<char>(pick(256));
        break;
      case 1:  // bytes of the records changed
        for (int k = 0; k < 8; ++k) t[354 + pick(t.size() - 354)] = static_cast<char>(pick(256));
        break;
      case 2:  // the table cut short, the store grown
        t.resize(pick(t.size()));
        s += std::string(pick(100), '\x1a');
        break;
      default:  // the store cut short, the record count changed
        s.resize(pick(s.size() + 1));
        t[4 + pick(4)] = static_cast<char>(pick(256));
    }
    write("SHOP/helptext.dbf", t);
    write("SHOP/helptext.txt", s);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"list", "SHOP"},
                                                                                      {"list", "--json", "SHOP"},
                                                                                      {"check", "SHOP"},
                                                                                      {"show", "1,2,1", "SHOP"},
                                                                                      {"decompile", "SHOP"},
                                                                                      {"export", "--html", "SHOP"}}) {
      const RunResult r = tavrelh(args);
      ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2)
          << "case " << i << ": tavrelh " << testing::PrintToString(args) << " ended with " << r.status << "\n"
          << r.err;
      // Under the sanitizers a fault ends the run with status 1 too: its
      // report tells it apart.
      ASSERT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      ASSERT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
