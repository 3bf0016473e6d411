// short_reads_e2e_test.cpp - both stages read their input through a FIFO fed
// in small writes, each write taken whole by the reader before the next one
// goes in, so that every read the program makes is short; the run must give
// the same bytes, messages and exit status as from a regular file. Among the
// inputs: a help source whose too-long line after a line that crossed a
// refill once made the line reader look at freed memory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

std::string built_dir() {
  const std::string stage2 = TAVRELH2_PATH;
  return stage2.substr(0, stage2.rfind('/'));
}

struct Outputs {
  RunResult result;
  std::string store;  // helptext.txt
  std::string index;  // SHOP.hl2 ("" when gone)
  std::string table;  // helptext.dbf ("" when none)
};

std::string read_if_there(const TempDir& dir, const std::string& name) {
  return dir.exists(name) ? dir.read(name) : std::string();
}

// One run of `program` for SHOP in a fresh directory, whose input file
// `input` holds `bytes`: a regular file or, with a piece size, a FIFO fed in
// pieces of that size.
Outputs run_on(const char* program, const char* arg0, const std::string& input, const std::string& bytes,
               std::size_t piece, const std::map<std::string, std::string>& env) {
  TempDir dir;
  dir.make_dir("SHOP");
  if (piece == 0) {
    dir.write(input, bytes);
  } else {
    EXPECT_EQ(::mkfifo(dir.at(input).c_str(), 0644), 0);
  }
  std::thread feeder;
  if (piece != 0) feeder = std::thread(testing_support::feed_fifo, dir.at(input), bytes, piece);
  RunOptions options;
  options.cwd = dir.path();
  options.env = env;
  Outputs run;
  run.result = testing_support::run(program, arg0, {"SHOP"}, options);
  if (feeder.joinable()) feeder.join();
  run.store = read_if_there(dir, "SHOP/helptext.txt");
  run.index = read_if_there(dir, "SHOP.hl2");
  run.table = read_if_there(dir, "SHOP/helptext.dbf");
  return run;
}

// Stage one, and stage two after it (found along PATH), on a help source.
Outputs run_stage_one(const std::string& source, std::size_t piece) {
  return run_on(TAVRELH1_PATH, "tavrelh1", "SHOP.hlp", source, piece, {{"PATH", built_dir()}});
}

// Stage two alone on an index file.
Outputs run_stage_two(const std::string& index, std::size_t piece) {
  return run_on(TAVRELH2_PATH, "tavrelh2", "SHOP.hl2", index, piece, {});
}

void expect_same(const Outputs& file, const Outputs& fifo, const std::string& what) {
  EXPECT_EQ(fifo.result.status, file.result.status) << what;
  EXPECT_EQ(fifo.result.out, file.result.out) << what;
  EXPECT_EQ(fifo.result.err, file.result.err) << what;
  EXPECT_EQ(fifo.store, file.store) << what;
  EXPECT_EQ(fifo.table, file.table) << what;
}

std::string help_source() {
  std::string s = "* records of every shape, some across any read size\r\n";
  for (int i = 1; i <= 60; ++i) {
    s += "1," + std::to_string(i) + ",3 remark\r\n" + std::to_string(i % 20) + ",10,4,30\n";
    for (int line = 0; line < i % 5; ++line)
      s += std::string(static_cast<std::size_t>(i * 7 % 90), 'a' + line) + "\r\n";
    s += "\x01\r\n";
  }
  return s;
}

TEST(ShortReads, TheRegressionSourceGivesTheSameRunThroughAFifo) {
  const std::string source =
      testing_support::read_file(SOURCE_DIR "/tests/regressions/compile-stale-line-after-too-long.bin");
  const Outputs file = run_stage_one(source, 0);
  const Outputs fifo = run_stage_one(source, 1 + source.size() % 64);
  expect_same(file, fifo, "regression source");
  EXPECT_NE(file.result.err.find("SHOP.hlp"), std::string::npos) << file.result.err;  // the refusal names it
}

TEST(ShortReads, BothStagesGiveTheSameBytesThroughAFifo) {
  const std::string source = help_source();
  const Outputs file = run_stage_one(source, 0);
  ASSERT_EQ(file.result.status, 0) << file.result.err;
  ASSERT_FALSE(file.table.empty());
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, 1 + source.size() % 64, std::size_t{509}}) {
    expect_same(file, run_stage_one(source, piece), "help source in pieces of " + std::to_string(piece));
  }

  std::string index;
  for (int i = 1; i <= 300; ++i)
    index += "1," + std::to_string(i) + ",3,5,10,8,39," + std::to_string(i * 31) + ",31,17\r\n";
  const Outputs table = run_stage_two(index, 0);
  ASSERT_EQ(table.result.status, 0) << table.result.out;
  ASSERT_EQ(table.table.size(), 354 + 300 * 33 + 1u);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, 1 + index.size() % 64}) {
    const Outputs fifo = run_stage_two(index, piece);
    expect_same(table, fifo, "index file in pieces of " + std::to_string(piece));
    EXPECT_TRUE(fifo.index.empty()) << "the index file is erased after the import";
  }
}

}  // namespace
