// stage2_e2e_test.cpp - both stages run as one from a help source, and
// tavrelh2 run alone: the help table's exact bytes, the files left or gone,
// the closing message and the refusal, exit statuses, TVL_L and names in
// another case. The programs run without a terminal, so stage two's console
// is its stream face on standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/banner.h"
#include "support/run_directory.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string kExample =
    "* Help texts for the customer screen\r\n1,2,3\tCustomer number\r\n5,10,4,30\r\nType the customer\r\n"
    "number here.\r\n\x01\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n";
const std::string kExampleStore = "Type the customer\r\nnumber here.Full name.";
const std::string kExampleIndex = "1,2,3,5,10,8,39,0,31,17\r\n1,2,4,12,20,14,59,31,10,10\r\n";
const std::string kRecord1 = " 1 2   3  5 108 390      31   17 ";
const std::string kRecord2 = " 1 2   4  1220145931     10   10 ";

std::string closing(const std::string& app) {
  return "\r\nHelp Texts for Application  " + app + "  have been created\r\n";
}
const std::string kRefusal = "\r\n" + std::string(common::kTitleLine) + "\r\n" + std::string(common::kSecondLine) +
                             "\r\n\r\nThis program should be called only by tavrelh1.exe.\r\n";

void put_le(std::string& s, std::size_t at, std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The help table as the table services must write it, for today's date.
std::string help_table(const std::vector<std::string>& records) {
  static const std::vector<std::pair<std::string, int>> kColumns = {
      {"VIEWSET", 2},    {"WINDOW", 4},     {"FIELD", 3},     {"LEFTUPROW", 2}, {"LEFTUPCOL", 2},
      {"RIGHTDNROW", 2}, {"RIGHTDNCOL", 2}, {"HELPTEXTP", 7}, {"HELPTEXTL", 5}, {"MAXLINELEN", 3}};
  std::string s(354, '\0');
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  s[0] = 0x03;
  s[1] = static_cast<char>(tm.tm_year);  // the years since 1900
  s[2] = static_cast<char>(tm.tm_mon + 1);
  s[3] = static_cast<char>(tm.tm_mday);
  put_le(s, 4, static_cast<std::uint32_t>(records.size()), 4);
  put_le(s, 8, 354, 2);
  put_le(s, 10, 33, 2);
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    const std::size_t d = 32 + 32 * i;
    s.replace(d, kColumns[i].first.size(), kColumns[i].first);
    s[d + 11] = 'N';
    s[d + 16] = static_cast<char>(kColumns[i].second);
  }
  s[352] = 0x0D;
  for (const auto& r : records) s += r;
  s += '\x1A';
  return s;
}

// A run directory `run` (the current directory) and a bin directory on PATH
// that holds the real tavrelh2.
class Stages : public testing_support::RunDirectoryTest {
 protected:
  RunResult run(const char* program, const char* arg0, const std::vector<std::string>& args,
                const std::string& input = "") const {
    testing_support::RunOptions options = in_run_directory();
    options.input = input;
    return testing_support::run(program, arg0, args, options);
  }
  RunResult stage1(const std::vector<std::string>& args) const { return run(TAVRELH1_PATH, "tavrelh1", args); }
  RunResult stage2(const std::vector<std::string>& args, const std::string& input = "") const {
    return run(TAVRELH2_PATH, "tavrelh2", args, input);
  }
};

TEST_F(Stages, WorkedExampleThroughBothStages) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", kExample);
  const RunResult r = stage1({"SHOP"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "\r\nCreating Help Texts for Application SHOP\r\n");
  // Stage one's banner, then stage two's closing message on the same stream.
  const std::string banner =
      "\r\n" + std::string(common::kTitleLine) + "\r\n" + std::string(common::kSecondLine) + "\r\n";
  EXPECT_EQ(r.out, banner + closing("SHOP"));
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(help_table({kRecord1, kRecord2})));
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), kExampleStore);
  EXPECT_EQ(dir_.list("run/SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
}

struct LibraryCase {
  const char* name;
  std::optional<std::string> tvl_l;  // relative to run/
  const char* store_dir;             // where helptext.txt lands
  const char* table_dir;             // where helptext.dbf lands
};

TEST_F(Stages, HelpLibraryDirectoryFromTvlL) {
  const LibraryCase cases[] = {
      {"absent", std::nullopt, "SHOP", "SHOP"},
      {"set", "lib", "lib", "lib"},
      {"blanks", "  ", "SHOP", "SHOP"},  // blanks alone: both stages take the name
      {"trailing backslash", "lib\\", "lib", "lib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.at("run"));
    for (const char* d : {"run/SHOP", "run/lib", "run/  "}) dir_.make_dir(d);
    dir_.write("run/SHOP.hlp", kExample);
    env_.erase("TVL_L");
    if (c.tvl_l) env_["TVL_L"] = *c.tvl_l;
    const RunResult r = stage1({"SHOP"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir_.read(std::string("run/") + c.store_dir + "/helptext.txt"), kExampleStore);
    EXPECT_EQ(hex(dir_.read(std::string("run/") + c.table_dir + "/helptext.dbf")),
              hex(help_table({kRecord1, kRecord2})));
    EXPECT_FALSE(dir_.exists(std::string("run/") + c.table_dir + "/temporar.dbf"));
    EXPECT_FALSE(dir_.exists("run/SHOP.hl2"));
  }
}

TEST_F(Stages, LongLibraryPathNamesTheFilesWhole) {
  // A help library path far past 63 characters still gives helptext.dbf
  // there, and the structure table is erased.
  const std::string lib = "help-library-of-the-customer-management-application/with/a/deep/path";
  dir_.make_dir("run/" + lib);
  dir_.write("run/SHOP.hl2", kExampleIndex);
  env_["TVL_L"] = lib;
  const RunResult r = stage2({"SHOP"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir_.list("run/" + lib), std::vector<std::string>{"helptext.dbf"});
  EXPECT_EQ(hex(dir_.read("run/" + lib + "/helptext.dbf")), hex(help_table({kRecord1, kRecord2})));
}

TEST_F(Stages, ExistingTablesInAnotherCaseAreReplacedAndErased) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP/HELPTEXT.DBF", help_table({kRecord2, kRecord2, kRecord2}));
  dir_.write("run/SHOP/TEMPORAR.DBF", "old structure table");
  dir_.write("run/shop.hl2", kExampleIndex);  // the index file in another case too
  const RunResult r = stage2({"SHOP"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, closing("SHOP"));
  EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{"HELPTEXT.DBF"});
  EXPECT_EQ(hex(dir_.read("run/SHOP/HELPTEXT.DBF")), hex(help_table({kRecord1, kRecord2})));
  EXPECT_EQ(dir_.list("run"), std::vector<std::string>{"SHOP"});
}

TEST_F(Stages, RefusalWithoutArgumentOrWithADot) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", kExampleIndex);
  env_["TVL_L"] = "lib";
  dir_.write("run/.hl2", kExampleIndex);
  const std::vector<std::vector<std::string>> calls = {{},    {"SHOP.X"}, {".SHOP"}, {"SHOP."}, {"sub/SHOP."},
                                                       {"."}, {".."},     {""},      {"sub/"},  {"sub\\"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    const RunResult r = stage2(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hex(r.out), hex(kRefusal));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{".hl2", "SHOP", "SHOP.hl2"}));
    EXPECT_TRUE(dir_.list("run/SHOP").empty());
  }
}

// A dot in a directory of the name is no extension.
TEST_F(Stages, DotInADirectoryIsAccepted) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", kExampleIndex);
  dir_.make_dir("run/v1.2/SHOP");
  dir_.write("run/v1.2/SHOP.hl2", kExampleIndex);
  for (const char* app : {"./SHOP", "v1.2/SHOP"}) {
    const RunResult r = stage2({app});
    EXPECT_EQ(r.status, 0) << app << r.out;
    EXPECT_EQ(r.out, closing(app));
  }
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")), hex(help_table({kRecord1, kRecord2})));
  EXPECT_EQ(hex(dir_.read("run/v1.2/SHOP/helptext.dbf")), hex(help_table({kRecord1, kRecord2})));
  EXPECT_FALSE(dir_.exists("run/SHOP.hl2"));
  EXPECT_FALSE(dir_.exists("run/v1.2/SHOP.hl2"));
}

TEST_F(Stages, ExtraArgumentsIgnoredAndLowerCaseNameShownAsTyped) {
  dir_.make_dir("run/shop");
  dir_.write("run/shop.hl2", kExampleIndex);
  const RunResult r = stage2({"shop", "EXTRA", "more"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, closing("shop"));
  EXPECT_EQ(hex(dir_.read("run/shop/helptext.dbf")), hex(help_table({kRecord1, kRecord2})));
}

TEST_F(Stages, IndexFileImportedAsItStands) {
  // Values that do not fit are cut, an empty line gives a blank record, a
  // key of two numbers moves every value one column left.
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", "123,-1,\"7\",5\r\n\r\n1,2,3,4,5,6,7,12345678,1,1000\r\n");
  ::chmod(dir_.at("run/SHOP.hl2").c_str(), 0444);  // read-only: imported all the same
  const RunResult r = stage2({"SHOP"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string blank(33, ' ');
  EXPECT_EQ(hex(dir_.read("run/SHOP/helptext.dbf")),
            hex(help_table({" 12-1  7  5                      ", blank, " 1 2   3  4 5 6 7 12345671    100"})));
  EXPECT_FALSE(dir_.exists("run/SHOP.hl2"));
}

TEST_F(Stages, MissingIndexFileDestroysNothing) {
  // Without a keyboard the Retry question is answered N: status 1, and the
  // earlier help table and the directory stay exactly as they were.
  dir_.make_dir("run/SHOP");
  const std::string old = help_table({kRecord2});
  dir_.write("run/SHOP/helptext.dbf", old);
  const RunResult r = stage2({"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Proc TAVRELH2 line 0, open error SHOP.hl2 (2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Retry? (Y/N)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("have been created"), std::string::npos);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.dbf"), old);
  EXPECT_EQ(dir_.list("run/SHOP"), std::vector<std::string>{"helptext.dbf"});
}

TEST_F(Stages, MissingIndexFileThenRetryAfterItAppears) {
  // "y" answers the Retry question; the index file is still missing, so the
  // question comes again and the ended input then answers N.
  dir_.make_dir("run/SHOP");
  const RunResult r = stage2({"SHOP"}, "xy");
  EXPECT_EQ(r.status, 1);
  std::size_t first = r.out.find("open error SHOP.hl2 (2)");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("open error SHOP.hl2 (2)", first + 1), std::string::npos) << r.out;
  EXPECT_TRUE(dir_.list("run/SHOP").empty());
}

TEST_F(Stages, SecondRunWithoutIndexFileIsRefusedAndKeepsTheTable) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hl2", kExampleIndex);
  ASSERT_EQ(stage2({"SHOP"}).status, 0);
  const std::string first = dir_.read("run/SHOP/helptext.dbf");
  EXPECT_EQ(stage2({"SHOP"}).status, 1);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.dbf"), first);
}

TEST_F(Stages, SigtermDuringImportLeavesAHeaderThatCountsTheRecords) {
  dir_.make_dir("run/SHOP");
  std::string index;
  for (int i = 0; i < 400000; ++i) index += "1,2,3,4,5,6,7,8,9,10\r\n";
  dir_.write("run/SHOP.hl2", index);
  // Run in the background, and stop it with SIGTERM once the help table
  // has records on disk.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    if (::chdir(dir_.at("run").c_str()) != 0) ::_exit(126);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::execl(TAVRELH2_PATH, "tavrelh2", "SHOP", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string table = dir_.at("run/SHOP/helptext.dbf");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  struct stat st {};
  while (std::chrono::steady_clock::now() < deadline) {
    if (::stat(table.c_str(), &st) == 0 && st.st_size > 355 + 33 * 1000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGTERM);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  const std::string bytes = dir_.read("run/SHOP/helptext.dbf");
  ASSERT_GE(bytes.size(), 355u);
  const std::uint32_t count = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                              static_cast<unsigned char>(bytes[6]) << 16 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[7])) << 24;
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 400000u) << "the run ended before the signal";
  EXPECT_EQ(bytes.size(), 355u + 33u * count);
  EXPECT_EQ(bytes.back(), '\x1A');
  // The index file stays: the run ended before erasing it.
  EXPECT_TRUE(dir_.exists("run/SHOP.hl2"));
}

}  // namespace
