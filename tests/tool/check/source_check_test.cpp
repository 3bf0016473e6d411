// source_check_test.cpp - the check of a help source as a value that can be
// carried: the keys' table against a map, and a check resumed at a record
// with the carry of the record before it, which must give what the whole
// check gives from there.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text_stream.h"
#include "tool/check/source_check.h"
#include "tool/reading/display_text.h"

namespace {

// Through every growth of the table, each key's first line comes back, as
// a map that keeps the first line of each key gives it.
TEST(KeyLines, GiveEachKeysFirstLineAsAMapWould) {
  tool::KeyLines keys;
  std::unordered_map<std::uint64_t, long> first;
  std::mt19937_64 rng(2027);
  for (long line = 1; line <= 300000; ++line) {
    // Keys of a few thousand values, so that most come again, and the
    // largest and the smallest a key can be.
    std::uint64_t key = rng() % 200000;
    if (line % 1000 == 0) key = 999999999;
    if (line % 1000 == 1) key = 0;
    const auto [it, fresh] = first.try_emplace(key, line);
    ASSERT_EQ(keys.first_line(key, line), fresh ? 0 : it->second) << "key " << key << " on line " << line;
  }
}

struct Found {
  long line;
  long column;
  tool::Code code;
  std::string message;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.line << ":" << f.column << " " << static_cast<int>(f.code) << " " << f.message;
}

class Keep final : public tool::FindingSink {
 public:
  void finding(const tool::FindingView& f) override {
    found.push_back({f.line, f.column, f.code, std::string(f.message)});
  }
  std::vector<Found> found;
};

// Records whose checks carry something from record to record: a window
// line of three numbers (the fourth is kept), a key seen before, a store
// near its limit (noted once), a '*' line after the first record.
std::string carried_source() {
  std::string out = "* notes\r\n";
  for (int i = 1; i <= 12; ++i) {
    out += "1,1," + std::to_string(i % 5) + " t\r\n";
    out += i % 3 == 0 ? "5,10,4\r\n" : "5,10,4,30\r\n";
    if (i % 4 == 0) out += std::string(999, 'x') + "\r\n";
    for (int k = 0; k < 10 && i > 9; ++k) out += std::string(999, 'y') + "\r\n";
    out += "\x01\r\n";
    if (i == 6) out += "*1,1,9\r\n5,10,4,30\r\n\x01\r\n";
  }
  // Texts up to the store's note: a record of 32 lines of 999 bytes is
  // 32,030 bytes.
  for (int i = 0; i < 290; ++i) {
    out += "2,2," + std::to_string(i) + "\r\n5,10,40,60\r\n";
    for (int k = 0; k < 32; ++k) out += std::string(990, 'z') + "\r\n";
    out += "\x01\r\n";
  }
  return out;
}

// Each record's carry, as the check goes.
class Carries final : public stage1::RecordHook {
 public:
  explicit Carries(tool::SourceChecker& checker) : checker_(checker) {}
  void line(stage1::LineRole role, long number, std::string_view text) override { checker_.line(role, number, text); }
  void window_line(long number, std::string_view text, int read, const stage1::WindowNumbers& before,
                   const stage1::WindowNumbers& after) override {
    checker_.window_line(number, text, read, before, after);
  }
  void record(const stage1::CompiledRecord& r) override {
    checker_.record(r);
    after.push_back(checker_.carry());
  }
  void cut_short(const stage1::CompiledRecord& r) override { checker_.cut_short(r); }
  std::vector<tool::SourceCheckCarry> after;

 private:
  tool::SourceChecker& checker_;
};

TEST(SourceCheck, ResumedWithTheCarryGivesWhatTheWholeCheckGivesFromThere) {
  const std::string source = carried_source();
  const std::unique_ptr<tool::TextDecoder> decoder = tool::TextDecoder::open(437);
  ASSERT_TRUE(decoder);
  Keep whole;
  tool::SourceChecker checker(*decoder, whole);
  Carries carries(checker);
  platform::TextReader reader{std::string_view(source)};
  platform::TextWriter store(nullptr);
  platform::TextWriter index(nullptr);
  checker.finish(stage1::compile(reader, store, index, &carries));
  ASSERT_GT(whole.found.size(), 10u);
  // The findings of the whole check that lie after the record: after the
  // records that carry something on, and after those around the store's
  // note.
  std::vector<std::size_t> after = {0, 1, 2, 5, 6, 7, 10, 11, 12, 13, carries.after.size() - 1};
  for (std::size_t k = 14; k < carries.after.size(); ++k) {
    if (carries.after[k].store_noted != carries.after[k - 1].store_noted) after.insert(after.end(), {k - 1, k});
  }
  ASSERT_EQ(after.size(), 13u) << "the store's note comes after one record";
  for (const std::size_t k : after) {
    const tool::SourceCheckCarry& from = carries.after[k];
    std::size_t at = 0;
    for (long n = 0; n < from.compile.line; ++n) at = source.find('\n', at) + 1;
    Keep rest;
    platform::TextReader tail{std::string_view(source).substr(at)};
    tool::check_source(tail, *decoder, rest, from);
    std::vector<Found> expected;
    for (const Found& f : whole.found) {
      if (f.line > from.compile.line) expected.push_back(f);
    }
    ASSERT_EQ(rest.found, expected) << "resumed after record " << k + 1;
  }
}

// stop_after ends the compile after the record that reaches the line.
TEST(SourceCheck, StopsAfterTheRecordThatReachesTheLine) {
  const std::string source = carried_source();
  const std::unique_ptr<tool::TextDecoder> decoder = tool::TextDecoder::open(437);
  Keep found;
  tool::SourceChecker checker(*decoder, found);
  checker.stop_after(20);
  platform::TextReader reader{std::string_view(source)};
  platform::TextWriter store(nullptr);
  platform::TextWriter index(nullptr);
  const stage1::CompileResult result = stage1::compile(reader, store, index, &checker);
  EXPECT_TRUE(result.stopped);
  EXPECT_GE(checker.carry().compile.line, 20);
  EXPECT_LT(checker.carry().compile.line, 30);
  EXPECT_EQ(result.records, checker.carry().compile.records);
}

}  // namespace
