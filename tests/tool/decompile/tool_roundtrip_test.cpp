// tool_roundtrip_test.cpp - `tavrelh decompile`: a library built by the
// stages, decompiled and built again, gives the same text store and the same
// records. Random help sources by the hundred, the 10 MB benchmark source
// once, and the libraries that no help source gives, each named.
#include <gtest/gtest.h>

#include <random>

#include "support/case_names.h"
#include "support/random_source.h"
#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;
using testing_support::header_without_date;
using testing_support::random_source;
using testing_support::records_of;

// The sanitizer build runs a third of the random sources and not the 10 MB
// source, so that CI runs that one once and stays short; the plain build runs
// them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomSources = 100;
constexpr bool kRunBenchmarkSource = false;
#else
constexpr int kRandomSources = 300;
constexpr bool kRunBenchmarkSource = true;
#endif

class RoundTrip : public ToolTest {
 protected:
  // Builds A from `source`, decompiles it to B.hlp, builds B, and compares.
  void round_trip(const std::string& source) {
    build("A", source);
    const RunResult d = tavrelh({"decompile", "A", "-o", "B.hlp"});
    ASSERT_EQ(d.status, 0) << d.err << "\nsource:\n" << source;
    ASSERT_EQ(d.err, "");
    build("B", read("B.hlp"));
    ASSERT_EQ(read("B/helptext.txt"), read("A/helptext.txt")) << source;
    const std::string a = read("A/helptext.dbf");
    const std::string b = read("B/helptext.dbf");
    ASSERT_EQ(header_without_date(b), header_without_date(a)) << source;
    ASSERT_EQ(records_of(b), records_of(a)) << source << "\nrebuilt source:\n" << read("B.hlp");
  }
};

TEST_F(RoundTrip, RandomSources) {
  std::mt19937 rng(1992);
  for (int i = 0; i < kRandomSources; ++i) {
    SCOPED_TRACE("source " + std::to_string(i));
    round_trip(random_source(rng));
    if (HasFatalFailure()) return;
  }
}

TEST_F(RoundTrip, WorkedExampleAndShop) {
  round_trip(kExample);
  round_trip(testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp"));
}

// Keys that the stages store with a point in a column without decimals
// (the key 1.5,2,3 leaves "1." in Viewset's two bytes): the source rebuilt
// spells the point, so its table holds the same bytes, with no note.
TEST_F(RoundTrip, KeysWithAPointCut) {
  round_trip(
      "1.5,2,3 cut\r\n1,1,5,20\r\nhello\r\n\x01\r\n"
      "2,7.25,3\r\n1,1,5,20\r\nworld\r\n\x01\r\n");
}

// The 10 MB benchmark source (200,000 records), once.
TEST_F(RoundTrip, BenchmarkSource) {
  if (!kRunBenchmarkSource) GTEST_SKIP() << "the plain build runs it";
  if (const std::string why = generate_benchmark_source("BIG.hlp"); !why.empty()) GTEST_SKIP() << why;
  round_trip(read("BIG.hlp"));
}

// ==== Libraries that no help source gives ====

const std::string& kStore = kExampleStore;
const std::vector<std::string>& kR1 = kRecord1;
const std::vector<std::string>& kR2 = kRecord2;

struct Unrebuildable {
  const char* name;
  std::vector<std::string> records;
  std::string store;
  std::vector<std::string> messages;  // standard error, line by line
};

const std::string kTable = "tavrelh: L/helptext.dbf";

const Unrebuildable kUnrebuildable[] = {
    {"TextLineThatBeginsWithByte1",
     {record_of(kR1), record_of(kR2)},
     "Type the customer\r\n\x01umber here.Full name.",
     {kTable + ": record 1 (key 1,2,3): cannot be rebuilt: a text line holds a byte that no text line gives (LF, "
               "NUL, Ctrl-Z, or Ctrl-A first) or is longer than 999 characters"}},
    {"CellThatIsNoNumber",
     {record_of(kR1), record_of(with(kR2, 7, "x"))},
     kStore,
     {kTable + ": record 2 (key 1,2,4): cannot be rebuilt: HelpTextP 'x': stage one gives the text offset 31",
      kTable + ": record 2 (key 1,2,4): cannot be rebuilt: HelpTextL '10' is not the length of a text in the text "
               "store",
      kTable + ": record 2 (key 1,2,4): cannot be rebuilt: MaxLineLen '10': stage one gives the text's longest "
               "line, 0",
      "tavrelh: L/helptext.txt: cannot be rebuilt: it has 41 bytes, the records' texts 31"}},
    {"OverlappingStretches",
     {record_of(kR1), record_of(with(with(kR2, 7, "25"), 9, "10"))},
     kStore,
     {kTable + ": record 2 (key 1,2,4): cannot be rebuilt: HelpTextP '25': stage one gives the text offset 31"}},
    {"LineFeedInAText",
     {record_of(kR1), record_of(kR2)},
     "Type the\ncustomer\r\nnumber here.Full name.",
     {kTable + ": record 1 (key 1,2,3): cannot be rebuilt: a text line holds a byte that no text line gives (LF, "
               "NUL, Ctrl-Z, or Ctrl-A first) or is longer than 999 characters"}},
    {"DeletedRecord",
     {record_of(kR1, '*'), record_of(kR2)},
     kStore,
     {kTable + ": record 1 (key 1,2,3): cannot be rebuilt: the record is marked deleted; stage two writes no "
               "deleted records"}},
    {"StoreLongerThanItsTexts",
     {record_of(kR1), record_of(kR2)},
     kStore + "more",
     {"tavrelh: L/helptext.txt: cannot be rebuilt: it has 45 bytes, the records' texts 41"}},
};

class NoSourceGivesIt : public ToolTest, public testing::WithParamInterface<Unrebuildable> {};

// Each is named on standard error, the nearest source is still written, and
// the status is 1.
TEST_P(NoSourceGivesIt, NamedAndStatus1) {
  const Unrebuildable& c = GetParam();
  dir_.make_dir("run/L");
  write("L/helptext.dbf", help_table_bytes(c.records));
  write("L/helptext.txt", c.store);
  const RunResult r = tavrelh({"decompile", "L", "-o", "N.hlp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.err), c.messages) << r.err;
  build("N", read("N.hlp"));
  EXPECT_EQ(testing_support::read_file(dir_.at("run/N/helptext.dbf")).size(), 355u + 33 * c.records.size());
}

INSTANTIATE_TEST_SUITE_P(Tool, NoSourceGivesIt, testing::ValuesIn(kUnrebuildable), testing_support::CaseName());

// Numbers right-aligned, as tables written by other tools hold them, and
// "1.000" for 1: the source gives the same values, stored left-aligned, so
// the status is 0 with one note for all the records.
TEST_F(ToolTest, NumbersAlignedOtherwiseGiveOneNoteAndStatus0) {
  dir_.make_dir("run/L");
  const std::string right_aligned = "  1   2  3 510 839      0   31 17";
  const std::string with_decimals =
      std::string(" ") + " 1" + "   2" + "  4" + "12" + "20" + "14" + "59" + "  31.00" + "   10" + " 10";
  write("L/helptext.dbf", help_table_bytes({right_aligned, with_decimals}));
  write("L/helptext.txt", kStore);
  const RunResult r = tavrelh({"decompile", "L", "-o", "N.hlp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_of(r.err), std::vector<std::string>{kTable + ": note: 2 records store their numbers aligned or "
                                                               "padded otherwise than stage two; the rebuilt help "
                                                               "table stores the same values left-aligned"});
  build("N", read("N.hlp"));
  EXPECT_EQ(tavrelh({"list", "--json", "N"}).out, tavrelh({"list", "--json", "L"}).out);
}

}  // namespace
