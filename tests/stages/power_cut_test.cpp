// power_cut_test.cpp - a power cut at any moment of a run of both stages,
// or of tavrelh build, leaves a library that can be trusted: either the
// index file is there (run the stages again), or the text store and the
// help table are a complete pair from one help source. The build keeps the
// stricter order of its journal: beside the index file stands the previous
// library or the new text store, so that stage two alone finishes the
// library wherever the new text store is in place.
//
// The stages run in-process on the in-memory file system with its power
// model (memfs.h): each write and each change of a name is volatile until
// an fsync of the file, or of its directory, flushes it. Before every
// system call of the run, and once after its last, the test takes every disk
// that a cut there may leave (all of them where the model allows at most
// 1024, else the two extremes and 1024 drawn at random) and checks each.
// Calls that change nothing on the disk (reads, stats, locks) give the same
// disks as the call before them and are looked at once.
// Then the stages (or the build) run again from every distinct disk (at
// most 1,000, drawn at random from more), as after the restart, and must
// build the new library whatever the cut left there; after a build, stage
// two alone must too, from every disk with the index file and the new text
// store.
//
// Why this model: a journalling file system writes the name changes in one
// directory in the order they were made, and a file's data blocks in no
// order at all until it is synced. The help library and the directory of
// the index file may lie on two file systems (TVL_L), so no order between
// two directories is assumed; that is weaker than ext4, which keeps one
// journal for all of them. A write is torn at the file's 4 KiB pages, each
// piece kept or lost on its own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/library_files.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/syscalls.h"
#include "platform/text_stream.h"
#include "stage1/driver.h"
#include "stage2/driver.h"
#include "support/case_names.h"
#include "support/console_memory.h"
#include "support/memfs.h"
#include "tool/build/library_build.h"

namespace {

using testing_support::MemFs;

std::string read_source(const std::string& name) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The second source: the first with one text changed and one record more,
// so that every output of the two differs.
std::string edited(std::string source) {
  const std::size_t at = source.find("Type the customer");
  if (at != std::string::npos) source.replace(at, 17, "Enter the customer");
  return source + "3,1,2 Recount\r\n12,40,3,30\r\nCounted again.\r\n\x01\r\n";
}

// A larger source, whose table and text store take several writes each.
std::string generated(int records) {
  std::string source;
  for (int i = 0; i < records; ++i) {
    source += std::to_string(1 + i / 1000) + "," + std::to_string(1 + i / 10 % 100) + "," + std::to_string(i % 10) +
              " Field " + std::to_string(i) + "\r\n5,10,4,40\r\nThe text of field " + std::to_string(i) +
              ",\r\nwith a second line.\r\n\x01\r\n";
  }
  return source;
}

platform::Date fixed_date() { return {2026, 12, 25}; }

struct Scene {
  const char* name;
  const char* tvl_l;   // nullptr: the library is the application's directory, SHOP
  bool rebuild;        // a library of the first source stands before the run
  int records = 0;     // of a generated source; 0: examples/SHOP.hlp
  bool build = false;  // tavrelh build in place of the stages
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

// The paths of the files the check looks at, on the memory disk.
struct Paths {
  std::string index = "/SHOP.hl2";
  std::string store;
  std::string table;
};

Paths paths_of(const Scene& s) {
  const std::string lib = s.tvl_l == nullptr ? "/SHOP" : std::string(s.tvl_l) == "." ? "" : "/" + std::string(s.tvl_l);
  return {"/SHOP.hl2", lib + "/helptext.txt", lib + "/helptext.dbf"};
}

// What one source gives: the index file of stage one, and the library.
struct Outputs {
  std::string index;
  std::string store;
  std::string table;
};

class PowerCut : public testing::TestWithParam<Scene> {
 protected:
  void SetUp() override {
    previous_clock_ = platform::set_clock(fixed_date);
    if (const char* v = std::getenv("TVL_L")) saved_tvl_l_ = v;
    if (const char* v = std::getenv("PATH")) saved_path_ = v;
    // No stage two to start: stage one's handoff fails, and the test runs
    // stage two in its place.
    ::setenv("PATH", "/nowhere", 1);
    if (GetParam().tvl_l != nullptr) {
      ::setenv("TVL_L", GetParam().tvl_l, 1);
    } else {
      ::unsetenv("TVL_L");
    }
  }
  void TearDown() override {
    platform::set_clock(previous_clock_);
    if (saved_tvl_l_) {
      ::setenv("TVL_L", saved_tvl_l_->c_str(), 1);
    } else {
      ::unsetenv("TVL_L");
    }
    if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
  }

  // The help library directory as stage two's main works it out.
  static std::string stage_two_library() { return common::library_directory("SHOP", platform::env_value); }

  // The library's directory, empty, and the source.
  void prepare(const std::string& source) {
    fs_.reset();
    const Paths p = paths_of(GetParam());
    const std::size_t slash = p.store.rfind('/');
    if (slash > 0) fs_.make_dir(p.store.substr(0, slash));
    fs_.write_file("/SHOP.hlp", source);
  }

  // Stage one, then stage two as the handoff would start it, or tavrelh
  // build's library build in their place; true when the library was built.
  bool run_stages() {
    fs_.standard_error.clear();
    if (GetParam().build) {
      const std::string source = fs_.read_file("/SHOP.hlp");
      platform::TextReader reader{std::string_view(source)};
      tool::BuildInput input;
      input.source = &reader;
      input.application = "SHOP";
      input.library = stage_two_library();
      const tool::LibraryBuild built = tool::build_library(input);
      fs_.standard_error = built.failure;
      return built.built;
    }
    return run_stage_one() && run_stage_two();
  }

  // Stage one, up to the handoff that fails here.
  bool run_stage_one() {
    const int status1 = stage1::run({"SHOP"});
    return status1 == 1 && fs_.standard_error.find("Can't execute tavrelh2") != std::string::npos;
  }

  bool run_stage_two() {
    testing_support::MemoryConsole console;
    return stage2::run({"SHOP"}, stage_two_library(), console) == 0;
  }

  std::string file_or_empty(const std::string& path) const { return fs_.exists(path) ? fs_.read_file(path) : ""; }

  // What a run of the stages on `source` leaves, and the index file that
  // stage one wrote.
  Outputs outputs_of(const std::string& source) {
    prepare(source);
    const Paths p = paths_of(GetParam());
    fs_.standard_error.clear();
    Outputs o;
    if (stage1::run({"SHOP"}) != 1) ADD_FAILURE() << "stage one did not hand over";
    o.index = file_or_empty(p.index);
    testing_support::MemoryConsole console;
    if (stage2::run({"SHOP"}, stage_two_library(), console) != 0) {
      ADD_FAILURE() << "stage two failed";
    }
    o.store = file_or_empty(p.store);
    o.table = file_or_empty(p.table);
    EXPECT_FALSE(fs_.exists(p.index));
    EXPECT_FALSE(o.index.empty() || o.store.empty() || o.table.empty());
    return o;
  }

  struct Tally {
    std::size_t crash_points = 0;
    std::size_t disks = 0;
    std::size_t exhaustive_points = 0;
    std::size_t with_index = 0;
    std::size_t previous_beside_index = 0;  // of those, the build's: the previous library beside it
    std::size_t broken = 0;
    std::string first_broken;
    // Distinct disks, kept whole (a sample beyond kRerunDisks) for the runs
    // that start from them.
    std::size_t distinct = 0;
    std::vector<std::map<std::string, std::string>> kept;
  };

  // How many distinct disks a test keeps at most to start the stages again
  // from: all of them for SHOP, a sample of the larger library's.
  static constexpr std::size_t kRerunDisks = 1000;

  // Runs both stages from `before` (old outputs, or none) to `after`,
  // cutting the power before every call; counts the disks and those that
  // break the promise.
  Tally cut_everywhere(const std::optional<Outputs>& before, const Outputs& after, const std::string& first,
                       const std::string& second, bool keep_disks) {
    const Paths p = paths_of(GetParam());
    Tally tally;
    std::set<std::size_t> seen_disks;  // hashes of the disks seen
    std::mt19937_64 pick(7);
    auto check = [&](const MemFs::DiskImage& disk) {
      ++tally.disks;
      const auto index = disk.find(p.index);
      // What stands at a library file's name: "new", "old", "missing" or
      // "neither"; the previous library's files are "old", or "missing"
      // before a first build.
      auto state_of = [&](const std::string& path, const std::string& new_bytes, const std::string* old_bytes) {
        const auto it = disk.find(path);
        if (it == disk.end()) return std::string("missing");
        if (it->second == new_bytes) return std::string("new");
        if (old_bytes != nullptr && it->second == *old_bytes) return std::string("old");
        return "neither, " + std::to_string(it->second.size()) + " bytes";
      };
      const std::string store = state_of(p.store, after.store, before ? &before->store : nullptr);
      const std::string table = state_of(p.table, after.table, before ? &before->table : nullptr);
      const std::string previous = before ? "old" : "missing";
      std::string what;
      if (index != disk.end()) {
        ++tally.with_index;
        if (index->second != after.index) {
          what = "an index file that is not the whole new one";
        } else if (GetParam().build) {
          // The journal's order: the index file went in before the text
          // store, and the help table after it.
          const bool previous_library = store == previous && table == previous;
          if (previous_library) ++tally.previous_beside_index;
          if (!previous_library && !(store == "new" && (table == previous || table == "new"))) {
            what = "beside the index file, the text store (" + store + ") and help table (" + table + ")";
          }
        }
      } else {
        const bool none = store == "missing" && table == "missing" && !before;
        const bool pair = store == table && (store == "new" || store == "old");
        if (!none && !pair) {
          what = "no index file, and the text store (" + store + ") and help table (" + table + ") are no pair";
        }
      }
      if (!what.empty() && tally.broken++ == 0) {
        tally.first_broken = "at crash point " + std::to_string(tally.crash_points) + ": " + what;
      }
      // Each distinct disk has the same chance to be kept (a reservoir
      // sample, drawn the same way every time).
      std::size_t h = 0;
      for (const auto& [path, bytes] : disk) {
        h = h * 1000003u ^ std::hash<std::string_view>{}(path) ^ (std::hash<std::string_view>{}(bytes) << 1);
      }
      if (!keep_disks || !seen_disks.insert(h).second) return;
      const std::size_t n = tally.distinct++;
      const std::size_t slot = n < kRerunDisks ? n : pick() % (n + 1);
      if (slot >= kRerunDisks) return;
      if (slot == tally.kept.size()) {
        tally.kept.emplace_back(disk.begin(), disk.end());
      } else {
        tally.kept[slot] = std::map<std::string, std::string>(disk.begin(), disk.end());
      }
    };
    const MemFs::CutBound bound;
    std::size_t seen = SIZE_MAX;
    auto cut_now = [&] {
      if (fs_.power_log_size() == seen) return;
      seen = fs_.power_log_size();
      MemFs::CutBound b = bound;
      b.seed = tally.crash_points + 1;
      ++tally.crash_points;
      if (fs_.for_each_power_cut(b, check) <= bound.all_up_to) ++tally.exhaustive_points;
    };
    prepare(before ? first : second);
    if (before) {
      EXPECT_TRUE(run_stages()) << fs_.standard_error;
      fs_.write_file("/SHOP.hlp", second);
    }
    fs_.start_power_model();
    fs_.before_call = cut_now;
    const bool done = run_stages();
    seen = SIZE_MAX;  // and once after the last call
    cut_now();
    fs_.before_call = nullptr;
    EXPECT_TRUE(done) << fs_.standard_error;
    return tally;
  }

  // Puts a disk that a cut left in place of the file system, runs both
  // stages from it (or the build, or stage two alone), as after the
  // restart, and says what is wrong with the library they leave ("" when it
  // is the new one and the index file is gone).
  enum class Rerun { kAsTheRun, kStageTwo };
  std::string rerun_from(const std::map<std::string, std::string>& disk, const Outputs& after, Rerun how) {
    fs_.reset();
    const Paths p = paths_of(GetParam());
    const std::size_t slash = p.store.rfind('/');
    if (slash > 0) fs_.make_dir(p.store.substr(0, slash));
    for (const auto& [path, bytes] : disk) fs_.write_file(path, bytes);
    const bool built = how == Rerun::kStageTwo ? run_stage_two() : run_stages();
    if (!built) return "the run failed: " + fs_.standard_error;
    if (fs_.exists(p.index)) return "the index file is left";
    if (file_or_empty(p.store) != after.store) return "the text store is not the new one";
    if (file_or_empty(p.table) != after.table) return "the help table is not the new one";
    return "";
  }

  MemFs fs_;
  platform::ClockFn previous_clock_ = nullptr;
  std::optional<std::string> saved_tvl_l_;
  std::optional<std::string> saved_path_;
};

enum class Syncs { kAll, kNone, kNoFiles, kNoDirectories };

int (*g_memfs_fsync)(int) = nullptr;
Syncs g_skipped = Syncs::kAll;

// fsync as the stages would meet it with some of their syncs taken out: the
// call succeeds and nothing is flushed.
int fsync_with_skips(int fd) {
  struct stat st;
  const bool dir = platform::syscalls().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  const bool skipped = g_skipped == Syncs::kNone || (g_skipped == Syncs::kNoFiles && !dir) ||
                       (g_skipped == Syncs::kNoDirectories && dir);
  return skipped ? 0 : g_memfs_fsync(fd);
}

TEST_P(PowerCut, EveryCutLeavesTheIndexFileOrAWholePair) {
  const std::string first = GetParam().records > 0 ? generated(GetParam().records) : read_source("examples/SHOP.hlp");
  ASSERT_FALSE(first.empty());
  const std::string second = edited(first);
  const std::optional<Outputs> before = GetParam().rebuild ? std::optional<Outputs>(outputs_of(first)) : std::nullopt;
  const Outputs after = outputs_of(second);
  ASSERT_NE(before ? before->table : "", after.table);

  const Tally t = cut_everywhere(before, after, first, second, true);
  EXPECT_EQ(t.broken, 0u) << t.first_broken;
  EXPECT_GT(t.with_index, 0u);
  // Whatever a cut left (temporaries, a structure table, a help table half
  // written), the stages run again build the new library.
  std::size_t rerun_failures = 0;
  std::size_t stage_two_reruns = 0;
  const Paths p = paths_of(GetParam());
  for (const auto& disk : t.kept) {
    const std::string wrong = rerun_from(disk, after, Rerun::kAsTheRun);
    if (!wrong.empty() && rerun_failures++ == 0) ADD_FAILURE() << "a rerun after a cut: " << wrong;
    // After a build, stage two alone finishes the library from the index
    // file wherever the new text store stands beside it.
    const auto index = disk.find(p.index);
    const auto store = disk.find(p.store);
    if (!GetParam().build || index == disk.end() || store == disk.end() || store->second != after.store) continue;
    ++stage_two_reruns;
    const std::string unfinished = rerun_from(disk, after, Rerun::kStageTwo);
    if (!unfinished.empty() && rerun_failures++ == 0) ADD_FAILURE() << "stage two after a cut: " << unfinished;
  }
  if (GetParam().build) {
    EXPECT_GT(stage_two_reruns, 0u);
  }
  std::printf(
      "[power cut] %s: %zu crash points (%zu with every disk), %zu disks (%zu distinct), %zu with the index file"
      " (%zu of them beside the previous library), %zu broken; %zu reruns from the distinct disks and %zu of"
      " stage two alone, %zu failed\n",
      GetParam().name, t.crash_points, t.exhaustive_points, t.disks, t.distinct, t.with_index, t.previous_beside_index,
      t.broken, t.kept.size(), stage_two_reruns, rerun_failures);

  // The same runs with syncs taken out (the calls succeed and flush
  // nothing): the model must see the library break, or it proves nothing.
  g_memfs_fsync = platform::syscalls().fsync;
  for (const Syncs skipped : {Syncs::kNone, Syncs::kNoFiles, Syncs::kNoDirectories}) {
    g_skipped = skipped;
    platform::syscalls().fsync = fsync_with_skips;
    const Tally without = cut_everywhere(before, after, first, second, false);
    platform::syscalls().fsync = g_memfs_fsync;
    const char* name = skipped == Syncs::kNone      ? "no syncs"
                       : skipped == Syncs::kNoFiles ? "no file syncs"
                                                    : "no directory syncs";
    EXPECT_GT(without.broken, 0u) << name;
    std::printf("[power cut] %s, %s: %zu of %zu disks broken; first %s\n", GetParam().name, name, without.broken,
                without.disks, without.first_broken.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, PowerCut,
                         testing::Values(Scene{"first build into SHOP", nullptr, false},
                                         Scene{"rebuild of SHOP", nullptr, true},
                                         Scene{"rebuild into TVL_L=LIB", "LIB", true},
                                         Scene{"rebuild beside the index file, TVL_L=.", ".", true},
                                         Scene{"rebuild of 600 records", nullptr, true, 600},
                                         Scene{"first build into SHOP by tavrelh build", nullptr, false, 0, true},
                                         Scene{"rebuild of SHOP by tavrelh build", nullptr, true, 0, true},
                                         Scene{"rebuild into TVL_L=LIB by tavrelh build", "LIB", true, 0, true},
                                         Scene{"rebuild of 600 records by tavrelh build", nullptr, true, 600, true}),
                         testing_support::CaseName());

}  // namespace
