// tool_outputs_test.cpp - where tavrelh's results may go: never onto the
// library being read (-o or standard output, by any name that reaches it),
// and never half: a closed pipe ends a command as a filter ends (141,
// silent), a file-size limit or a full disk is a write error with its cause
// (status 2), and either way only the previous file is left, with no
// temporary beside it. A name longer than the system takes is named so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/spawn_support.h"
#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

// A help source of `n` records, each with two lines of text: a library
// whose list, decompiled source and page are far larger than a pipe holds.
std::string many_records(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "1," + std::to_string(i / 100 + 1) + "," + std::to_string(i % 100) + "\r\n2,2,4,60\r\n";
    s += "Help text of record " + std::to_string(i) + "\r\nwith a second line\r\n\x01\r\n";
  }
  return s;
}

// How a command is started besides its arguments.
struct Start {
  rlim_t fsize_limit = 0;        // a file-size limit (ulimit -f) when not 0
  bool sigpipe_ignored = false;  // as some parents leave it; else the default
};

class Outputs : public ToolTest {
 protected:
  // Starts tavrelh in run/ with the fixture's environment, its standard
  // output on `out` and its standard error into the file err.txt.
  void start(spawn_support::Child& child, const std::vector<std::string>& args, int out, Start how = {}) const {
    std::vector<std::string> argv = {TAVRELH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (const auto& [name, value] : env_) env.push_back(name + "=" + value);
    std::vector<char*> arg_ptrs, env_ptrs;
    for (std::string& a : argv) arg_ptrs.push_back(a.data());
    for (std::string& e : env) env_ptrs.push_back(e.data());
    arg_ptrs.push_back(nullptr);
    env_ptrs.push_back(nullptr);
    const std::string err = dir_.at("err.txt");
    const std::string cwd = dir_.at("run");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const rlimit limit{how.fsize_limit, how.fsize_limit};
      if (err_fd < 0 || ::dup2(out, 1) < 0 || ::dup2(err_fd, 2) < 0 || ::chdir(cwd.c_str()) != 0 ||
          (how.fsize_limit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)) {
        ::_exit(126);
      }
      ::signal(SIGPIPE, how.sigpipe_ignored ? SIG_IGN : SIG_DFL);
      ::execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
      ::_exit(127);
    }
    child.pid = pid;
  }

  // Runs tavrelh to its end as start() starts it; its status.
  int run_to_end(const std::vector<std::string>& args, int out, Start how = {}) const {
    spawn_support::Child child;
    start(child, args, out, how);
    return spawn_support::wait_exit(child, 60000);
  }

  std::string err() const { return dir_.read("err.txt"); }

  // The names in run/ and its directories one level down, sorted.
  std::vector<std::string> tree() const {
    std::vector<std::string> names;
    for (const std::string& name : dir_.list("run")) {
      names.push_back(name);
      struct stat st;
      if (::lstat(dir_.at("run/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        for (const std::string& inner : dir_.list("run/" + name)) names.push_back(name + "/" + inner);
      }
    }
    return names;
  }

  void build_many(const std::string& app, int n) const {
    dir_.make_dir("run/" + app);
    write(app + ".hlp", many_records(n));
    const RunResult r = tavrelh({"build", app});
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

// ---- -o and standard output never land on the library being read ----

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  const char* message;
  // Made in run/ before the command runs (a link, a file left by a run).
  std::function<void(const std::string& run)> setup;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"TheHelpTable",
     {"export", "--html", "SHOP", "-o", "SHOP/helptext.dbf"},
     "tavrelh: -o 'SHOP/helptext.dbf' is the help table being read\n",
     nullptr},
    {"BackslashesAndAnotherCase",
     {"decompile", "SHOP", "-o", "shop\\HELPTEXT.TXT"},
     "tavrelh: -o 'shop\\HELPTEXT.TXT' is the text store being read\n",
     nullptr},
    {"ASymbolicLink",
     {"export", "--html", "SHOP", "-o", "page.html"},
     "tavrelh: -o 'page.html' is the help table being read\n",
     [](const std::string& run) { ASSERT_EQ(::symlink("SHOP/helptext.dbf", (run + "/page.html").c_str()), 0); }},
    // The link's target exists only in another case, which the writing
    // would look up.
    {"ALinkToAnotherCase",
     {"decompile", "SHOP", "-o", "back.hlp"},
     "tavrelh: -o 'back.hlp' is the text store being read\n",
     [](const std::string& run) { ASSERT_EQ(::symlink("SHOP/HELPTEXT.TXT", (run + "/back.hlp").c_str()), 0); }},
    {"AHardLink",
     {"decompile", "SHOP", "-o", "copy.dbf"},
     "tavrelh: -o 'copy.dbf' is the help table being read\n",
     [](const std::string& run) {
       ASSERT_EQ(::link((run + "/SHOP/helptext.dbf").c_str(), (run + "/copy.dbf").c_str()), 0);
     }},
    {"TheHelpSource",
     {"decompile", "SHOP", "-o", "SHOP.hlp"},
     "tavrelh: -o 'SHOP.hlp' is the help source of the library being read\n",
     nullptr},
    {"AnIndexFileLeft",
     {"decompile", "SHOP", "-o", "shop.HL2"},
     "tavrelh: SHOP: the help library is unfinished (SHOP.hl2 lies beside it): tavrelh build SHOP finishes it\n"
     "tavrelh: -o 'shop.HL2' is the index file of the library being read\n",
     [](const std::string& run) { testing_support::write_file(run + "/SHOP.hl2", "1,2,3,5,10,8,39,0,31,17\r\n"); }},
    {"ASiteInTheLibraryDirectory",
     {"export", "--html", "SHOP", "-o", "SHOP/"},
     "tavrelh: -o 'SHOP/' is the directory of the help library being read\n",
     nullptr},
    // The directory is no library's, but a page of an earlier site there is
    // now a link into the library.
    {"ALinkInASite",
     {"export", "--html", "SHOP", "-o", "site"},
     "tavrelh: -o 'site/page-0001.html' is the text store being read\n",
     [](const std::string& run) {
       ASSERT_EQ(::mkdir((run + "/site").c_str(), 0755), 0);
       ASSERT_EQ(::symlink("../SHOP/helptext.txt", (run + "/site/page-0001.html").c_str()), 0);
     }},
    {"TheLibraryNamedByLibrary",
     {"decompile", "--library", "lib", "-o", "lib/HelpText.Dbf"},
     "tavrelh: -o 'lib/HelpText.Dbf' is the help table being read\n",
     [](const std::string& run) { ASSERT_EQ(::symlink("SHOP", (run + "/lib").c_str()), 0); }},
};

class OutputRefusals : public Outputs, public testing::WithParamInterface<Refusal> {};

// Refused with status 2 before anything is written: the library byte for
// byte as it was, nothing new beside it.
TEST_P(OutputRefusals, LeaveTheLibraryAsItWas) {
  const Refusal& c = GetParam();
  build("SHOP", kExample);
  if (c.setup) {
    ASSERT_NO_FATAL_FAILURE(c.setup(dir_.at("run")));
  }
  const std::string table = read("SHOP/helptext.dbf");
  const std::string store = read("SHOP/helptext.txt");
  const std::vector<std::string> before = tree();
  const RunResult r = tavrelh(c.args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read("SHOP/helptext.dbf"), table);
  EXPECT_EQ(read("SHOP/helptext.txt"), store);
  EXPECT_EQ(read("SHOP.hlp"), kExample);
  EXPECT_EQ(tree(), before);
}

INSTANTIATE_TEST_SUITE_P(Names, OutputRefusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output appended to a file that the command reads (>> in a
// shell) is refused as -o is; appended to the library's help source, which
// these commands do not read, it is written.
TEST_F(Outputs, StandardOutputAppendedToTheLibraryIsRefused) {
  build("SHOP", kExample);
  const std::string table = read("SHOP/helptext.dbf");
  const std::string store = read("SHOP/helptext.txt");
  struct Case {
    std::vector<std::string> args;
    const char* appended_to;
    const char* message;
  };
  const Case cases[] = {
      {{"list", "SHOP"}, "SHOP/helptext.dbf", "tavrelh: standard output is the help table being read\n"},
      {{"show", "1,2,3", "SHOP"}, "SHOP/helptext.txt", "tavrelh: standard output is the text store being read\n"},
      {{"decompile", "SHOP"}, "SHOP/helptext.txt", "tavrelh: standard output is the text store being read\n"},
      {{"export", "--html", "SHOP"}, "SHOP/helptext.dbf", "tavrelh: standard output is the help table being read\n"},
      {{"decompile", "SHOP", "-o", "-"},
       "SHOP/helptext.dbf",
       "tavrelh: standard output is the help table being read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const int out = ::open(dir_.at(std::string("run/") + c.appended_to).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const int status = run_to_end(c.args, out);
    ::close(out);
    EXPECT_EQ(status, 2) << err();
    EXPECT_EQ(err(), c.message);
    EXPECT_EQ(read("SHOP/helptext.dbf"), table);
    EXPECT_EQ(read("SHOP/helptext.txt"), store);
  }
  const int out = ::open(dir_.at("run/SHOP.hlp").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(out, 0);
  EXPECT_EQ(run_to_end({"list", "SHOP"}, out), 0) << err();
  ::close(out);
  EXPECT_EQ(read("SHOP.hlp"), kExample + tavrelh({"list", "SHOP"}).out);
}

// ---- Closed pipes ----

// The reader of standard output, or of the FIFO that -o names, goes after
// a few bytes: the command ends at once by SIGPIPE, as a filter does, with
// no message, and leaves nothing beside the FIFO; also when the parent
// left SIGPIPE ignored.
TEST_F(Outputs, AClosedPipeEndsTheCommandQuietly) {
  build_many("BIG", 3000);
  ASSERT_EQ(::mkfifo(dir_.at("run/fifo").c_str(), 0644), 0);
  const std::vector<std::string> before = tree();
  const std::vector<std::vector<std::string>> calls = {{"list", "BIG"},
                                                       {"list", "--json", "BIG"},
                                                       {"decompile", "BIG"},
                                                       {"export", "--html", "BIG"},
                                                       {"decompile", "BIG", "-o", "fifo"},
                                                       {"export", "--html", "BIG", "-o", "fifo"}};
  for (const bool ignored : {false, true}) {
    for (const std::vector<std::string>& args : calls) {
      SCOPED_TRACE(testing::PrintToString(args) + (ignored ? ", SIGPIPE ignored" : ""));
      const bool to_fifo = args.back() == "fifo";
      int pipe_fds[2];
      ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
      spawn_support::Child child;
      const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      start(child, args, to_fifo ? null_fd : pipe_fds[1], {.sigpipe_ignored = ignored});
      ::close(null_fd);
      ::close(pipe_fds[1]);
      // The FIFO's reader opens it as a filter in a pipeline would.
      const int reader = to_fifo ? ::open(dir_.at("run/fifo").c_str(), O_RDONLY | O_CLOEXEC) : pipe_fds[0];
      ASSERT_GE(reader, 0);
      char some[100];
      EXPECT_GT(::read(reader, some, sizeof some), 0);
      ::close(reader);
      if (to_fifo) ::close(pipe_fds[0]);
      EXPECT_EQ(spawn_support::wait_exit(child, 60000), 128 + SIGPIPE) << err();
      EXPECT_EQ(err(), "");
      EXPECT_EQ(tree(), before);
    }
  }
}

// A closed standard error is no reason to stop: the messages are lost,
// the result is written whole.
TEST_F(Outputs, AClosedStandardErrorLosesOnlyTheMessages) {
  dir_.make_dir("run/L");
  write("L/helptext.dbf", decimal_help_table_bytes({kRecord1, kRecord2}));  // decompile notes how they were stored
  write("L/helptext.txt", kExampleStore);
  const std::string expected = tavrelh({"decompile", "L"}).out;
  ASSERT_NE(tavrelh({"decompile", "L"}).err, "");
  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  ::close(err_pipe[0]);
  std::vector<std::string> argv = {TAVRELH_PATH, "decompile", "L", "-o", "L.hlp"};
  std::vector<char*> ptrs;
  for (std::string& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  const std::string cwd = dir_.at("run");
  spawn_support::Child child;
  child.pid = ::fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    if (::dup2(err_pipe[1], 2) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(ptrs[0], ptrs.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  EXPECT_EQ(spawn_support::wait_exit(child, 60000), 0);
  EXPECT_EQ(read("L.hlp"), expected);
  EXPECT_EQ(dir_.list("run"), (std::vector<std::string>{"L", "L.hlp"}));
}

// ---- The file-size limit and a full disk ----

const std::string kPrevious = "the previous result\n";

// Under a file-size limit (ulimit -f) the result does not fit: a write
// error with its cause, status 2, the previous file as it was and no
// temporary beside it; the same for standard output redirected to a file.
TEST_F(Outputs, AFileSizeLimitIsAWriteError) {
  build_many("BIG", 3000);
  constexpr rlim_t kLimit = 16 * 1024;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"export", "--html", "BIG", "-o", "out.html"}, "tavrelh: out.html: write error: file size limit exceeded\n"},
      {{"decompile", "BIG", "-o", "out.html"}, "tavrelh: out.html: write error: file size limit exceeded\n"},
      {{"decompile", "BIG"}, "tavrelh: standard output: write error: file size limit exceeded\n"},
      {{"list", "BIG"}, "tavrelh: standard output: write error: file size limit exceeded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    write("out.html", kPrevious);
    const std::vector<std::string> before = tree();
    const int out = ::open(dir_.at("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    EXPECT_EQ(run_to_end(c.args, out, {.fsize_limit = kLimit}), 2) << err();
    ::close(out);
    EXPECT_EQ(err(), c.message);
    EXPECT_EQ(read("out.html"), kPrevious);
    EXPECT_EQ(tree(), before);
  }
}

// A full disk (a tmpfs of 64 KB, mounted by tools/in_tmpfs in a mount
// namespace of its own, holding the page written before): the message
// names the cause, and the previous page is all that the disk holds.
TEST_F(Outputs, AFullDiskIsAWriteError) {
  build_many("BIG", 3000);
  dir_.make_dir("run/out");
  dir_.make_dir("seed");
  dir_.make_dir("after");
  dir_.write("seed/page.html", kPrevious);
  const std::string in_tmpfs = std::string(TOOLS_DIR) + "/in_tmpfs";
  const RunResult r = run(in_tmpfs.c_str(), "in_tmpfs",
                          {"64", dir_.at("run/out"), dir_.at("seed"), dir_.at("after"), TAVRELH_PATH, "export",
                           "--html", "BIG", "-o", "out/page.html"});
  constexpr int kCannotMount = 125;
  if (r.status == kCannotMount) GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << r.err;
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "tavrelh: out/page.html: write error: no space left on the disk\n");
  EXPECT_EQ(dir_.list("after"), std::vector<std::string>{"page.html"});
  EXPECT_EQ(dir_.read("after/page.html"), kPrevious);
}

// ---- Names longer than the system takes ----

// A name of 300 bytes is named as the cause, not as access denied; -o
// with such a name fails before anything is written.
TEST_F(Outputs, ANameTooLongIsNamed) {
  build("SHOP", kExample);
  const std::string name(300, 'A');
  const std::vector<std::string> before = tree();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string path;  // the name the message gives
  };
  const Case cases[] = {
      {{"list", name}, 2, name + "/helptext.dbf"},
      {{"check", name + ".hlp"}, 2, name + ".hlp"},
      {{"decompile", "SHOP", "-o", name + ".hlp"}, 2, name + ".hlp"},
      {{"build", name}, 1, name + ".hlp"},
      {{"build", "--library", name, "SHOP"}, 1, name + "/helptext.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const RunResult r = tavrelh(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(lines_of(r.err).front(), "tavrelh: " + c.path + ": cannot be opened (file name too long)");
    EXPECT_EQ(tree(), before);
  }
}

}  // namespace
