// library_handover_test.cpp - the help library lock handed from stage one to
// stage two, end to end with the built programs: a value of
// TAVREL_LIBRARY_LOCK that a run inherited, or that was forged for it, with
// a descriptor of another library open, never sends the run's files there;
// two runs that inherit one descriptor never both take it; and the value
// leaves stage two's environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/library_lock.h"
#include "support/library_runs.h"
#include "support/test_support.h"

namespace {

using library_runs::launch;
using library_runs::stage_env;
using library_runs::wait_status;
using testing_support::TempDir;

constexpr const char* kHandedOn = "TAVREL_LIBRARY_LOCK";
const std::string kAsOwnProcess = std::string(TOOLS_DIR) + "/as_own_process";

const std::string kShopSource = "1,1,1 old\r\n5,10,8,39\r\nThe library that must stay as it is.\r\n\x01\r\n";
const std::string kSource = "1,2,3 key\r\n5,10,8,39\r\nType the customer\r\nnumber here.\r\n\x01\r\n";
const std::string kIndex = "1,2,3,5,10,8,39,0,31,17\r\n";

std::string hex_of(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// The files of a directory of the temp dir (its subdirectories aside), by
// name; the help table
// without its date (bytes 1 to 3), so that runs on two days compare.
std::map<std::string, std::string> files_of(const TempDir& dir, const std::string& sub) {
  std::map<std::string, std::string> files;
  if (!dir.exists(sub)) return files;
  for (const std::string& name : dir.list(sub)) {
    if (std::filesystem::is_directory(dir.at(sub.empty() ? name : sub + "/" + name))) continue;
    std::string bytes = dir.read(sub.empty() ? name : sub + "/" + name);
    if (name == "helptext.dbf" && bytes.size() > 4) bytes.replace(1, 3, "YMD");
    files[name] = bytes;
  }
  return files;
}

// A descriptor of `host_dir`, open in this process without the lock and
// passed on to every program it starts, as a shell's `exec 7<SHOP` leaves
// one; and the token by which a real hand-on names it (this process locks
// the directory, hands the lock on and lets the lock go again, so the
// token's form is whatever the programs write).
class InheritedDescriptor {
 public:
  explicit InheritedDescriptor(const std::string& host_dir) : lock_(platform::LibraryLock::take(host_dir, {})) {
    lock_.hand_on();
    const char* value = std::getenv(kHandedOn);
    if (value != nullptr) token_ = std::string(value).substr(0, std::string(value).find(':'));
    ::unsetenv(kHandedOn);
    struct stat dir {};
    if (::stat(host_dir.c_str(), &dir) != 0) return;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const int fd = std::stoi(entry.path().filename().string());
      struct stat st {};
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags < 0 || (flags & FD_CLOEXEC) != 0 || ::fstat(fd, &st) != 0) continue;
      if (st.st_dev == dir.st_dev && st.st_ino == dir.st_ino) fd_ = fd;
    }
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }

  bool ready() const { return lock_.state() == platform::LibraryLock::State::kHeld && !token_.empty() && fd_ >= 0; }

  // The value that names the descriptor as the lock of `dos_dir` (the
  // library directory as the run builds it).
  std::string value_for(const std::string& dos_dir) const { return token_ + ":" + hex_of(dos_dir); }

 private:
  platform::LibraryLock lock_;
  std::string token_;
  int fd_ = -1;
};

struct Program {
  const char* name;
  std::vector<std::string> argv;  // the run, for the application B
  const char* input;              // the file it reads in the run directory
  const std::string* bytes;
};

const Program kPrograms[] = {
    {"tavrelh1", {TAVRELH1_PATH, "B"}, "B.hlp", &kSource},
    {"tavrelh2", {TAVRELH2_PATH, "B"}, "B.hl2", &kIndex},
    {"tavrelh build", {TAVRELH_PATH, "build", "B"}, "B.hlp", &kSource},
};

// What `program` leaves in B (and the run directory) undisturbed.
std::map<std::string, std::string> clean_run(const Program& program, std::map<std::string, std::string>* top) {
  TempDir dir;
  dir.make_dir("B");
  dir.write(program.input, *program.bytes);
  library_runs::Launch l;
  l.argv = program.argv;
  l.cwd = dir.path();
  EXPECT_EQ(wait_status(launch(l)), 0) << program.name;
  *top = files_of(dir, "");
  return files_of(dir, "B");
}

// A run of B with a descriptor of the library SHOP open and a value that
// names it as B's lock: either as it was handed on to another process (this
// one), or forged for the run's own process, as a shell that execs the run
// can forge it. Either way the run builds B and leaves SHOP as it was.
TEST(LibraryHandover, AValueNamingAnotherLibrarysDescriptorIsIgnored) {
  for (const Program& program : kPrograms) {
    std::map<std::string, std::string> clean_top;
    const std::map<std::string, std::string> clean_b = clean_run(program, &clean_top);
    for (const bool own_process : {false, true}) {
      SCOPED_TRACE(std::string(program.name) +
                   (own_process ? ", value forged for its own process" : ", value inherited"));
      TempDir dir;
      dir.make_dir("SHOP");
      dir.write("SHOP.hlp", kShopSource);
      library_runs::Launch shop;
      shop.argv = {TAVRELH1_PATH, "SHOP"};
      shop.cwd = dir.path();
      ASSERT_EQ(wait_status(launch(shop)), 0);
      const std::map<std::string, std::string> shop_before = files_of(dir, "SHOP");
      dir.make_dir("B");
      dir.write(program.input, *program.bytes);

      const InheritedDescriptor inherited(dir.at("SHOP"));
      ASSERT_TRUE(inherited.ready());
      library_runs::Launch run;
      run.argv = program.argv;
      if (own_process) run.argv.insert(run.argv.begin(), {kAsOwnProcess, std::to_string(::getpid())});
      run.cwd = dir.path();
      run.env[kHandedOn] = inherited.value_for("B");
      EXPECT_EQ(wait_status(launch(run)), 0);
      EXPECT_EQ(files_of(dir, "SHOP"), shop_before) << "the run wrote into the library whose descriptor it was given";
      EXPECT_EQ(files_of(dir, "B"), clean_b);
      std::map<std::string, std::string> top = files_of(dir, "");
      top.erase("SHOP.hlp");
      EXPECT_EQ(top, clean_top);
    }
  }
}

// Two runs into one library (two applications, TVL_L=SHOP), started at
// once, both given one descriptor of SHOP and the value that names it:
// neither takes it for its lock, so one waits for the other and both
// finish. (Had both taken it, the second would meet the first's tables
// held and end at the Retry prompt.)
TEST(LibraryHandover, TwoRunsThatInheritOneDescriptorTakeTurns) {
  TempDir dir;
  dir.make_dir("SHOP");
  dir.make_dir("a");
  dir.make_dir("b");
  const InheritedDescriptor inherited(dir.at("SHOP"));
  ASSERT_TRUE(inherited.ready());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir.write("a/X.hl2", kIndex);
    dir.write("b/X.hl2", kIndex + kIndex);
    std::vector<pid_t> runs;
    for (const char* app : {"a/X", "b/X"}) {
      library_runs::Launch l;
      l.argv = {TAVRELH2_PATH, app};
      l.cwd = dir.path();
      l.env = stage_env("SHOP");
      l.env[kHandedOn] = inherited.value_for("SHOP");
      runs.push_back(launch(l));
    }
    for (const pid_t run : runs) EXPECT_EQ(wait_status(run), 0);
    EXPECT_FALSE(dir.exists("a/X.hl2"));
    EXPECT_FALSE(dir.exists("b/X.hl2"));
    EXPECT_EQ(dir.list("SHOP"), std::vector<std::string>{"helptext.dbf"});
    if (testing::Test::HasFailure()) break;
  }
}

// TAVREL_LIBRARY_LOCK is gone from stage two's environment once it has
// taken its locks, whatever the value held: what stage one handed on (with
// an entry for another directory that stage one inherited), or a value
// that stage two started alone inherited. A probe preloaded into the
// programs reads the environment at their start and at their end.
TEST(LibraryHandover, TheValueLeavesStageTwosEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> lines;  // the probe's
  };
  const std::string stale = "1.2.3.4:" + hex_of("OTHER");
  const Case cases[] = {
      {"stage one hands on",
       {TAVRELH1_PATH, "SHOP"},
       {"tavrelh1 start set", "tavrelh2 start set", "tavrelh2 end unset"}},
      {"stage two alone", {TAVRELH2_PATH, "SHOP"}, {"tavrelh2 start set", "tavrelh2 end unset"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.make_dir("SHOP");
    dir.write("SHOP.hlp", kSource);
    dir.write("SHOP.hl2", kIndex);
    library_runs::Launch l;
    l.argv = c.argv;
    l.cwd = dir.path();
    l.env[kHandedOn] = stale;
    l.env["TAVREL_PROBE_OUT"] = dir.at("probe.out");
    l.env["LD_PRELOAD"] = std::string(TOOLS_DIR) + "/libenvironment_probe.so";
    // A sanitizer build wants its runtime first among the libraries.
    l.env["ASAN_OPTIONS"] =
        l.env["ASAN_OPTIONS"] + (l.env["ASAN_OPTIONS"].empty() ? "" : ":") + "verify_asan_link_order=0";
    EXPECT_EQ(wait_status(launch(l)), 0);
    std::vector<std::string> lines;
    std::string text = dir.exists("probe.out") ? dir.read("probe.out") : "";
    for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
      lines.push_back(text.substr(0, end));
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(dir.exists("SHOP/helptext.dbf"));
  }
}

}  // namespace
