// stage1_driver_test.cpp - the built tavrelh1 run in temporary directories:
// console bytes, exit statuses and the files left afterwards for usage, dot,
// open failures, TVL_L, refusals, the handoff to a stand-in stage two and a
// stage two found nowhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/banner.h"
#include "common/library_files.h"
#include "stage1/driver.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string kBanner =
    "\r\n" + std::string(common::kTitleLine) + "\r\n" + std::string(common::kSecondLine) + "\r\n";
const std::string kUsage = "\r\nUsage: tavrelh1 <filename>\r\n<filename> should not contain the extension.\r\n\r\n";
const std::string kFatal = "\r\n*** Fatal ERROR : Can't execute tavrelh2.exe!\r\n";

const std::string kExample =
    "* Help texts for the customer screen\r\n1,2,3\tCustomer number\r\n5,10,4,30\r\nType the customer\r\n"
    "number here.\r\n\x01\r\n1,2,4 Customer name\r\n12,20,3,40\r\nFull name.\r\n\x01\r\n";
const std::string kExampleStore = "Type the customer\r\nnumber here.Full name.";
const std::string kExampleIndex = "1,2,3,5,10,8,39,0,31,17\r\n1,2,4,12,20,14,59,31,10,10\r\n";

std::string creating(const std::string& app) { return "\r\nCreating Help Texts for Application " + app + "\r\n"; }
std::string open_error(const std::string& path) { return "\r\nopen error on file '" + path + "'\r\n\r\n"; }
// What follows the text store's open error when the library directory is missing.
std::string missing_library(const std::string& dir) {
  return "\r\nthe help library directory '" + dir + "' does not exist: create it, or name another in TVL_L\r\n";
}

// A work directory with the stand-in stage two in work/bin (on PATH) and the
// files of a run under work/run (the current directory of tavrelh1).
class Tavrelh1 : public testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("bin");
    dir_.make_dir("run");
    dir_.make_dir("empty");
    std::filesystem::copy_file(std::string(TOOLS_DIR) + "/fake_tavrelh2", dir_.at("bin/tavrelh2"));
    env_ = {{"PATH", dir_.at("bin")}, {"FAKE_TAVRELH2_RECORD", dir_.at("record")}, {"FAKE_TAVRELH2_STATUS", "7"}};
  }

  RunResult run(const std::vector<std::string>& args) const {
    testing_support::RunOptions options;
    options.cwd = dir_.at("run");
    options.env = env_;
    return testing_support::run(TAVRELH1_PATH, "tavrelh1", args, options);
  }

  // The lines that the stand-in recorded, "" when it never ran.
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    if (!dir_.exists("record")) return lines;
    std::istringstream in(dir_.read("record"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> run_files(const std::string& sub = "") const {
    return dir_.list(sub.empty() ? "run" : "run/" + sub);
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(Tavrelh1, UsageWithoutOrWithTwoArguments) {
  dir_.write("run/SHOP.hlp", kExample);
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"SHOP", "SHOP"}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kUsage) << hex(r.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(run_files(), (std::vector<std::string>{"SHOP.hlp"}));
  EXPECT_TRUE(recorded().empty());
}

// A dot in the name's last component, or no last component at all (which
// would put the library in the root directory), is refused.
TEST_F(Tavrelh1, DotInTheLastComponentOrNoneIsAUsageFailure) {
  dir_.write("run/SHOP.hlp", kExample);
  dir_.write("run/.hlp", kExample);
  for (const char* app : {"SHOP.HLP", ".SHOP", "SHOP.", "sub/SHOP.", ".", "..", "", "sub/", "sub\\"}) {
    const RunResult r = run({app});
    EXPECT_EQ(r.status, 1) << app;
    EXPECT_EQ(r.out, kBanner + kUsage) << app;
    EXPECT_EQ(r.err, "") << app;
  }
  EXPECT_EQ(run_files(), (std::vector<std::string>{".hlp", "SHOP.hlp"}));
}

// A dot in a directory of the name is no extension.
TEST_F(Tavrelh1, DotInADirectoryIsAccepted) {
  dir_.write("run/SHOP.hlp", kExample);
  dir_.make_dir("run/SHOP");
  dir_.make_dir("run/v1.2/SHOP");
  dir_.write("run/v1.2/SHOP.hlp", kExample);
  for (const char* app : {"./SHOP", "v1.2/SHOP"}) {
    const RunResult r = run({app});
    EXPECT_EQ(r.status, 7) << app;
    EXPECT_EQ(r.out, kBanner) << app;
    EXPECT_EQ(r.err, creating(app)) << app;
  }
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), kExampleStore);
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), kExampleIndex);
  EXPECT_EQ(dir_.read("run/v1.2/SHOP/helptext.txt"), kExampleStore);
  EXPECT_EQ(dir_.read("run/v1.2/SHOP.hl2"), kExampleIndex);
}

// Control bytes of a key are quoted in caret notation, so that none reaches
// the terminal; the outputs hold the key as it is.
TEST_F(Tavrelh1, WarningQuotesControlBytesInCaretNotation) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", "1,\0332\x7f\r3\n5,10,4,30\n\x01\n");
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, creating("SHOP") +
                       "\r\nwarning: file 'SHOP.hlp' line 1: key '1,^[2^?^M3' is not three numbers: the help table "
                       "holds '1' in Viewset, '^[2^?' in Window, '' in Field, and the rest of the line in a "
                       "record of its own\r\n")
      << hex(r.err);
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), "1,\0332\x7f\r3,5,10,8,39,0,0,0\r\n");
}

TEST_F(Tavrelh1, HandsOverWithArgumentsEnvironmentAndDirectoryAndSeesItsStatus) {
  dir_.make_dir("run/APPS/SHOP");
  dir_.write("run/APPS/SHOP.hlp", kExample);
  const RunResult r = run({"APPS\\SHOP"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, creating("APPS\\SHOP")) << hex(r.err);
  EXPECT_EQ(dir_.read("run/APPS/SHOP/helptext.txt"), kExampleStore);
  EXPECT_EQ(dir_.read("run/APPS/SHOP.hl2"), kExampleIndex);
  EXPECT_EQ(run_files("APPS"), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp"}));
  EXPECT_EQ(run_files("APPS/SHOP"), (std::vector<std::string>{"helptext.txt"}));

  std::vector<std::string> expected = {"argv tavrelh2", "argv APPS\\SHOP",
                                       "cwd " + std::filesystem::canonical(dir_.at("run")).string()};
  for (const auto& [name, value] : env_) expected.push_back("env " + name + "=" + value);
  std::vector<std::string> got = recorded();
  ASSERT_GE(got.size(), 3u);
  // The environment is the same, but for the variable that names the two
  // locks handed on: the index file's directory and the library's, each by
  // its name as built (in hexadecimal, "APPS" and "APPS\SHOP").
  const auto handed_on = std::find_if(
      got.begin(), got.end(), [](const std::string& line) { return line.rfind("env TAVREL_LIBRARY_LOCK=", 0) == 0; });
  ASSERT_NE(handed_on, got.end());
  EXPECT_TRUE(
      std::regex_match(*handed_on, std::regex("env TAVREL_LIBRARY_LOCK=[0-9.]+:41505053;[0-9.]+:415050535c53484f50")))
      << *handed_on;
  got.erase(handed_on);
  std::sort(got.begin() + 3, got.end());  // the environment in any order
  EXPECT_EQ(got, expected);
}

TEST_F(Tavrelh1, StageTwoStatusZeroIsPassedOnToo) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", kExample);
  env_["FAKE_TAVRELH2_STATUS"] = "0";
  EXPECT_EQ(run({"SHOP"}).status, 0);
  EXPECT_FALSE(recorded().empty());
}

TEST_F(Tavrelh1, StageTwoFoundNowhereGivesFatalMessageWithBothOutputsComplete) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", kExample);
  env_["PATH"] = dir_.at("empty");
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, creating("SHOP") + kFatal) << hex(r.err);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), kExampleStore);
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), kExampleIndex);
  EXPECT_EQ(run_files(), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp"}));
  // Without PATH at all, the same.
  env_.erase("PATH");
  EXPECT_EQ(run({"SHOP"}).err, creating("SHOP") + kFatal);
}

TEST_F(Tavrelh1, FailedStartStopsTheSearch) {
  // A tavrelh2 in the current directory that cannot be executed: the one on
  // PATH is not tried.
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", kExample);
  dir_.write("run/tavrelh2", "not a program");
  ::chmod(dir_.at("run/tavrelh2").c_str(), 0644);
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, creating("SHOP") + kFatal);
  EXPECT_TRUE(recorded().empty());
}

TEST_F(Tavrelh1, StageTwoInTheCurrentDirectoryComesFirst) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", kExample);
  std::filesystem::copy_file(std::string(TOOLS_DIR) + "/fake_tavrelh2", dir_.at("run/tavrelh2"));
  env_["PATH"] = dir_.at("empty");
  EXPECT_EQ(run({"SHOP"}).status, 7);
  EXPECT_FALSE(recorded().empty());
}

TEST_F(Tavrelh1, LibraryDirectoryFromTvlL) {
  struct Case {
    const char* tvl_l;
    const char* dir;     // made below run/, "" for none
    const char* stored;  // where the text store lands, "" when it cannot
    std::string err;
  };
  const Case cases[] = {
      {"LIB", "LIB", "LIB/helptext.txt", creating("SHOP")},
      {"LIB\\", "LIB", "LIB/helptext.txt", creating("SHOP")},
      {" LIB", " LIB", " LIB/helptext.txt", creating("SHOP")},
      {"NOLIB\\", "", "", open_error("NOLIB\\\\helptext.txt") + missing_library("NOLIB\\")},
      // Blanks alone are no library: the application name is.
      {"  ", "SHOP", "SHOP/helptext.txt", creating("SHOP")},
      {"  ", "", "", open_error("SHOP\\helptext.txt") + missing_library("SHOP")},
  };
  for (const Case& c : cases) {
    dir_.write("run/SHOP.hlp", kExample);
    if (*c.dir != '\0') dir_.make_dir(std::string("run/") + c.dir);
    env_["TVL_L"] = c.tvl_l;
    const RunResult r = run({"SHOP"});
    EXPECT_EQ(r.err, c.err) << "[" << c.tvl_l << "] " << hex(r.err);
    if (*c.stored != '\0') {
      EXPECT_EQ(dir_.read(std::string("run/") + c.stored), kExampleStore) << c.tvl_l;
      EXPECT_EQ(dir_.read("run/SHOP.hl2"), kExampleIndex) << c.tvl_l;
      EXPECT_EQ(r.status, 7);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(run_files(), (std::vector<std::string>{"SHOP.hlp"}));
    }
    std::filesystem::remove_all(dir_.at("run"));
    dir_.make_dir("run");
  }
}

constexpr int kNoNamespace = 125;

// Runs tavrelh1 SHOP in `run` with `env`, in a child in a private mount
// namespace whose root directory is read-only (the temp dir kept writable),
// so that a run that wrongly aims at the root directory cannot write there.
// The child's exit status, kNoNamespace when such a namespace cannot be made.
int run_with_read_only_root(const std::string& temp, const std::string& run,
                            const std::map<std::string, std::string>& env) {
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(temp.c_str(), temp.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0 || ::access("/", W_OK) == 0 ||
        errno != EROFS || ::chdir(run.c_str()) != 0) {
      ::_exit(kNoNamespace);
    }
    char arg0[] = "tavrelh1";
    char arg1[] = "SHOP";
    char* argv[] = {arg0, arg1, nullptr};
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(TAVRELH1_PATH, argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Empty, blank or TAB/CR/LF only: both stages put the help library under
// the application name, the text store and the help table side by side.
TEST_F(Tavrelh1, TvlLOfBlanksOnlyKeepsTheLibraryTogether) {
  std::filesystem::remove(dir_.at("bin/tavrelh2"));
  std::filesystem::copy_file(TAVRELH2_PATH, dir_.at("bin/tavrelh2"));
  for (const char* tvl_l : {"", " ", "  ", "\t", "\r", "\n", " \t\r\n"}) {
    dir_.make_dir("run/SHOP");
    dir_.write("run/SHOP.hlp", kExample);
    env_["TVL_L"] = tvl_l;
    const int status = run_with_read_only_root(dir_.path(), dir_.at("run"), env_);
    if (status == kNoNamespace) GTEST_SKIP() << "no private mount namespace with a read-only root here";
    EXPECT_EQ(status, 0) << hex(tvl_l);
    EXPECT_EQ(run_files(), (std::vector<std::string>{"SHOP", "SHOP.hlp"})) << hex(tvl_l);
    EXPECT_EQ(run_files("SHOP"), (std::vector<std::string>{"helptext.dbf", "helptext.txt"})) << hex(tvl_l);
    EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), kExampleStore);
    std::filesystem::remove_all(dir_.at("run"));
    dir_.make_dir("run");
  }
}

TEST(Stage1Paths, BuiltAsTheSystemBuildsThem) {
  using P = stage1::Paths;
  const auto eq = [](const P& a, const P& b) {
    return a.source == b.source && a.store == b.store && a.index == b.index;
  };
  // The paths with TVL_L's value, as stage one's run works them out.
  const auto build_paths = [](std::string_view application, const std::optional<std::string>& tvl_l) {
    return stage1::build_paths(application, common::library_directory(application, tvl_l));
  };
  EXPECT_TRUE(eq(build_paths("SHOP", std::nullopt), P{"SHOP.hlp", "SHOP\\helptext.txt", "SHOP.hl2"}));
  EXPECT_TRUE(eq(build_paths("D:\\APPS\\SHOP", std::nullopt),
                 P{"D:\\APPS\\SHOP.hlp", "D:\\APPS\\SHOP\\helptext.txt", "D:\\APPS\\SHOP.hl2"}));
  EXPECT_TRUE(eq(build_paths("SHOP", std::string("D:\\HELP")), P{"SHOP.hlp", "D:\\HELP\\helptext.txt", "SHOP.hl2"}));
  EXPECT_TRUE(
      eq(build_paths("SHOP", std::string("D:\\HELP\\")), P{"SHOP.hlp", "D:\\HELP\\\\helptext.txt", "SHOP.hl2"}));
  // Empty or blank: the application name, as stage two has it.
  for (const char* blank : {"", " ", " \t\r\n"}) {
    EXPECT_TRUE(eq(build_paths("SHOP", std::string(blank)), P{"SHOP.hlp", "SHOP\\helptext.txt", "SHOP.hl2"}));
  }
  EXPECT_TRUE(eq(build_paths("SHOP", std::string(" x")), P{"SHOP.hlp", " x\\helptext.txt", "SHOP.hl2"}));
}

TEST_F(Tavrelh1, PathNamesOf255CharactersAtMost) {
  dir_.write("run/SHOP.hlp", kExample);
  const std::string fits(242, 'd');  // 242 + "\helptext.txt" = 255
  const std::string over(243, 'd');
  dir_.make_dir("run/" + fits);
  dir_.make_dir("run/" + over);
  env_["TVL_L"] = fits;
  EXPECT_EQ(run({"SHOP"}).status, 7);
  EXPECT_EQ(dir_.read("run/" + fits + "/helptext.txt"), kExampleStore);
  env_["TVL_L"] = over;
  RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, open_error(over + "\\helptext.txt"));
  EXPECT_FALSE(dir_.exists("run/" + over + "/helptext.txt"));
  // An application name of 252 characters does not fit with ".hlp".
  dir_.make_dir("run/x");
  const std::string app = "x\\" + std::string(250, 'a');
  dir_.write("run/x/" + std::string(250, 'a') + ".hlp", kExample);
  r = run({app});
  EXPECT_EQ(r.err, open_error(app + ".hlp"));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Tavrelh1, LongestApplicationNameGivesItsOutputs) {
  // 251 characters fit with ".hlp"; the temporary of "<name>.hl2" beside
  // it must still be a name the file system takes (255 bytes at most).
  const std::string app(251, 'a');
  dir_.write("run/" + app + ".hlp", kExample);
  env_["TVL_L"] = ".";
  const RunResult r = run({app});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(dir_.read("run/" + app + ".hl2"), kExampleIndex);
  EXPECT_EQ(dir_.read("run/helptext.txt"), kExampleStore);
}

TEST_F(Tavrelh1, HelpSourceFoundInAnyCaseAndOutputsReplacedInTheirCase) {
  dir_.make_dir("run/Shop");
  dir_.write("run/shop.hlp", kExample);
  dir_.write("run/shop.HL2", "old");
  dir_.write("run/Shop/HelpText.TXT", "old");
  EXPECT_EQ(run({"SHOP"}).status, 7);
  EXPECT_EQ(run_files(), (std::vector<std::string>{"Shop", "shop.HL2", "shop.hlp"}));
  EXPECT_EQ(run_files("Shop"), (std::vector<std::string>{"HelpText.TXT"}));
  EXPECT_EQ(dir_.read("run/shop.HL2"), kExampleIndex);
  EXPECT_EQ(dir_.read("run/Shop/HelpText.TXT"), kExampleStore);
}

// Every failed open stops at the first failing file, in the order help
// source, text store, index file, and leaves what was there before exactly
// as it was, with no temporary behind.
TEST_F(Tavrelh1, OpenFailuresKeepThePreviousOutputs) {
  struct Case {
    const char* name;
    void (*setup)(const TempDir& d);
    std::string failing;
    std::string more = "";  // after the open error
  };
  const Case cases[] = {
      {"help source missing", [](const TempDir& d) { std::filesystem::remove(d.at("run/SHOP.hlp")); }, "SHOP.hlp"},
      {"help source is a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d.at("run/SHOP.hlp"));
         d.make_dir("run/SHOP.hlp");
       },
       "SHOP.hlp"},
      {"library directory missing", [](const TempDir& d) { std::filesystem::remove_all(d.at("run/SHOP")); },
       "SHOP\\helptext.txt", missing_library("SHOP")},
      {"library directory is a file",
       [](const TempDir& d) {
         std::filesystem::remove_all(d.at("run/SHOP"));
         d.write("run/SHOP", "");
       },
       "SHOP\\helptext.txt", missing_library("SHOP")},
      {"text store read-only", [](const TempDir& d) { ::chmod(d.at("run/SHOP/helptext.txt").c_str(), 0444); },
       "SHOP\\helptext.txt"},
      {"text store is a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d.at("run/SHOP/helptext.txt"));
         d.make_dir("run/SHOP/helptext.txt");
       },
       "SHOP\\helptext.txt"},
      {"index read-only", [](const TempDir& d) { ::chmod(d.at("run/SHOP.hl2").c_str(), 0444); }, "SHOP.hl2"},
      {"index is a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d.at("run/SHOP.hl2"));
         d.make_dir("run/SHOP.hl2");
       },
       "SHOP.hl2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.at("run"));
    dir_.make_dir("run/SHOP");
    dir_.write("run/SHOP.hlp", kExample);
    dir_.write("run/SHOP/helptext.txt", "OLD STORE");
    dir_.write("run/SHOP.hl2", "OLD INDEX");
    c.setup(dir_);
    const auto before = run_files();
    const RunResult r = run({"SHOP"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, kBanner) << c.name;
    EXPECT_EQ(r.err, open_error(c.failing) + c.more) << c.name << ": " << hex(r.err);
    EXPECT_EQ(run_files(), before) << c.name;
    if (std::filesystem::is_regular_file(dir_.at("run/SHOP/helptext.txt"))) {
      EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), "OLD STORE") << c.name;
      EXPECT_EQ(run_files("SHOP"), (std::vector<std::string>{"helptext.txt"})) << c.name;
    }
    if (std::filesystem::is_regular_file(dir_.at("run/SHOP.hl2"))) {
      EXPECT_EQ(dir_.read("run/SHOP.hl2"), "OLD INDEX") << c.name;
    }
    EXPECT_TRUE(recorded().empty()) << c.name;
  }
}

TEST_F(Tavrelh1, TargetHeldByAnotherProcessIsAnOpenFailure) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", kExample);
  dir_.write("run/SHOP/helptext.txt", "OLD STORE");
  const int fd = ::open(dir_.at("run/SHOP/helptext.txt").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const RunResult r = run({"SHOP"});
  ::close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, open_error("SHOP\\helptext.txt"));
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), "OLD STORE");
  EXPECT_EQ(run_files(), (std::vector<std::string>{"SHOP", "SHOP.hlp"}));
  EXPECT_EQ(run_files("SHOP"), (std::vector<std::string>{"helptext.txt"}));
}

TEST_F(Tavrelh1, RefusalNamesFileAndLineAndKeepsThePreviousOutputs) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", "* c\r\n1,1,1\r\n1,1,1,1\r\n" + std::string(1000, 'x') + "\r\n\x01\r\n");
  dir_.write("run/SHOP/helptext.txt", "OLD STORE");
  dir_.write("run/SHOP.hl2", "OLD INDEX");
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err,
            creating("SHOP") + "\r\nerror in file 'SHOP.hlp' line 4: text line longer than 999 characters\r\n\r\n")
      << hex(r.err);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), "OLD STORE");
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), "OLD INDEX");
  EXPECT_EQ(run_files(), (std::vector<std::string>{"SHOP", "SHOP.hl2", "SHOP.hlp"}));
  EXPECT_EQ(run_files("SHOP"), (std::vector<std::string>{"helptext.txt"}));
  EXPECT_TRUE(recorded().empty());
}

TEST_F(Tavrelh1, UnfinishedLastRecordIsFinishedWithAWarning) {
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", "1,1,1 a\r\n5,10,4,30\r\nab\r\n\x01\r\n1,1,2 b\r\n6,10,4,30\r\ncd");
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, creating("SHOP") +
                       "\r\nwarning: file 'SHOP.hlp' ends inside the help record whose key is on line 5;"
                       " the record was finished there\r\n")
      << hex(r.err);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), "abcd");
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), "1,1,1,5,10,8,39,0,2,2\r\n1,1,2,6,10,9,39,2,2,2\r\n");
}

TEST_F(Tavrelh1, WarningsComeInSourceOrderBeforeTheUnfinishedRecord) {
  dir_.make_dir("run/SHOP");
  const std::string hlp = "1,2 a\r\n99,1,21,1\r\nab\r\n\x01\r\n1,1,2 b\r\n6,10,4,30\r\n\x01\r\nHELP\r\n6,10,4,30\r\ncd";
  dir_.write("run/SHOP.hlp", hlp);
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err,
            creating("SHOP") +
                "\r\nwarning: file 'SHOP.hlp' line 1: key '1,2' is not three numbers: the help table holds"
                " '1' in Viewset, '2' in Window, '99' in Field, and the window's top row in Field\r\n"
                "\r\nwarning: file 'SHOP.hlp' line 2: window bottom row 119 is not 0 to 99: LeftUpCol holds '11'\r\n"
                "\r\nwarning: file 'SHOP.hlp' line 8: key 'HELP' is not three numbers: the help table holds"
                " 'HE' in Viewset, '6' in Window, '10' in Field, and the window's top row in Window\r\n"
                "\r\nwarning: file 'SHOP.hlp' ends inside the help record whose key is on line 8;"
                " the record was finished there\r\n")
      << hex(r.err);
  EXPECT_EQ(dir_.read("run/SHOP/helptext.txt"), "abcd");
  EXPECT_EQ(dir_.read("run/SHOP.hl2"), "1,2,99,1,119,1,0,2,2\r\n1,1,2,6,10,9,39,2,0,0\r\nHELP,6,10,9,39,2,2,2\r\n");
}

// The help source through a FIFO written in small pieces, so that tavrelh1
// gets it in short reads: the same messages and status as from a file. The
// input is one whose too-long line came after a line across a refill.
TEST_F(Tavrelh1, ShortReadsFromAFifoGiveWhatTheFileGives) {
  const std::string hlp =
      testing_support::read_file(std::string(SOURCE_DIR) + "/tests/regressions/compile-stale-line-after-too-long.bin");
  dir_.make_dir("run/SHOP");
  dir_.write("run/SHOP.hlp", hlp);
  const RunResult from_file = run({"SHOP"});
  EXPECT_EQ(from_file.status, 1);
  std::filesystem::remove(dir_.at("run/SHOP.hlp"));
  ASSERT_EQ(::mkfifo(dir_.at("run/SHOP.hlp").c_str(), 0600), 0);
  // tavrelh1 stops reading at the refusal: the writer then meets a closed
  // FIFO, which must not end this test.
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  // One short read per piece.
  std::thread writer(testing_support::feed_fifo, dir_.at("run/SHOP.hlp"), hlp, 1 + hlp.size() % 64);
  const RunResult from_fifo = run({"SHOP"});
  writer.join();
  std::signal(SIGPIPE, old_pipe);
  EXPECT_EQ(from_fifo.status, from_file.status);
  EXPECT_EQ(from_fifo.out, from_file.out);
  EXPECT_EQ(from_fifo.err, from_file.err) << hex(from_fifo.err);
  EXPECT_NE(from_fifo.err.find("line 10: line longer than 1999 characters"), std::string::npos) << from_fifo.err;
}

TEST_F(Tavrelh1, BundledExampleCompiles) {
  dir_.make_dir("run/SHOP");
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp", dir_.at("run/SHOP.hlp"));
  const RunResult r = run({"SHOP"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, creating("SHOP"));
  const std::string index = dir_.read("run/SHOP.hl2");
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 8);
  EXPECT_NE(index.find("1,2,4,8,20,10,49,"), std::string::npos);  // the record with an empty text
  EXPECT_NE(index.find(",0,0\r\n"), std::string::npos);
}

}  // namespace
