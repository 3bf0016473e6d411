// editors_test.cpp - the editor files of editors/ in a real Neovim, run
// headless in the test's own directory (HOME and the XDG directories
// there): detection by content, the syntax groups of each line as stage
// one reads the line, and the snippet that starts `tavrelh lsp` and
// receives the diagnostics of a broken source and the hover of a key line;
// in Vim and Neovim both, the compiler file whose :make fills the quickfix
// list from `tavrelh check`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

// The program `name` (nvim, vim) on the test's PATH; empty when there is none.
std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

class Editors : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    nvim_ = find_program("nvim");
    if (nvim_.empty()) GTEST_SKIP() << "nvim is not installed (scripts/packages.sh installs it)";
    std::filesystem::copy_file(TAVRELH_PATH, dir_.at("bin/tavrelh"));
    dir_.make_dir("home");
  }

  // Runs Neovim headless on a script of tests/data/editors (a Vim script,
  // or Lua) with a help source of run/; its lines of output.
  std::vector<std::string> nvim(const std::string& script, const std::string& source,
                                const std::map<std::string, std::string>& more_env = {}) const {
    const std::string path = std::string(SOURCE_DIR) + "/tests/data/editors/" + script;
    const bool lua = script.ends_with(".lua");
    return editor(nvim_, {"--headless", "-u", "NONE", "-i", "NONE", lua ? "-c" : "-S", lua ? "luafile " + path : path},
                  source, more_env);
  }

  // Runs `program` (Vim or Neovim) with `args` in run/, the help source
  // `source` of run/ in $SOURCE, and its own HOME; the lines it wrote to $OUT.
  std::vector<std::string> editor(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& source, const std::map<std::string, std::string>& more_env) const {
    const std::string home = dir_.at("home");
    std::map<std::string, std::string> env = {{"HOME", home},
                                              {"XDG_CONFIG_HOME", home},
                                              {"XDG_DATA_HOME", home},
                                              {"XDG_STATE_HOME", home},
                                              {"XDG_CACHE_HOME", home},
                                              {"EDITORS", std::string(SOURCE_DIR) + "/editors"},
                                              {"SOURCE", dir_.at("run/" + source)},
                                              {"OUT", dir_.at("out.txt")},
                                              {"HOVER_LINE", "3"}};
    for (const auto& [name, value] : more_env) env[name] = value;
    std::filesystem::remove(dir_.at("out.txt"));
    const RunResult r = run(program.c_str(), program.c_str(), args, env);
    EXPECT_EQ(r.status, 0) << program << ": " << r.out << r.err;
    return dir_.exists("out.txt") ? lines_of(dir_.read("out.txt")) : std::vector<std::string>{};
  }

  std::string nvim_;
};

// Every line's syntax group as stage one reads the line: comments before
// the first key line, then each record's key line, window line, text lines
// and terminator. An empty line has no group.
class LineKinds final : public stage1::RecordHook {
 public:
  explicit LineKinds(const std::string& source) {
    std::size_t at = 0;
    while (at < source.size()) {
      const std::size_t lf = source.find('\n', at);
      const std::size_t end = lf == std::string::npos ? source.size() : lf;
      empty.push_back(end == at || (end == at + 1 && source[at] == '\r'));
      at = end + 1;
    }
    kinds.assign(empty.size(), "tavrelhComment");
    platform::TextReader reader{std::string_view(source)};
    std::string store_bytes;
    std::string index_bytes;
    platform::TextWriter store(&store_bytes);
    platform::TextWriter index(&index_bytes);
    stage1::compile(reader, store, index, this);
  }
  void record(const stage1::CompiledRecord& r) override {
    set(r.key_line, "tavrelhKey");
    set(r.window_line, "tavrelhWindowLine");
    for (long i = 1; i <= r.text_lines; ++i) set(r.window_line + i, "tavrelhText");
    if (!r.unfinished) set(r.window_line + r.text_lines + 1, "tavrelhTerminator");
  }
  // "N GROUP" for each line, as the script writes them.
  std::vector<std::string> expected() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kinds.size(); ++i)
      out.push_back(std::to_string(i + 1) + " " + (empty[i] ? "" : kinds[i]));
    return out;
  }

 private:
  void set(long line, const char* kind) {
    if (line >= 1 && static_cast<std::size_t>(line) <= kinds.size()) kinds[static_cast<std::size_t>(line - 1)] = kind;
  }
  std::vector<bool> empty;
  std::vector<std::string> kinds;
};

TEST_F(Editors, VimSyntaxGivesEachLineItsKindAsStageOneReadsIt) {
  for (const char* name : {"SHOP.hlp", "MISTAKES.hlp"}) {
    const std::string source = testing_support::read_file(std::string(SOURCE_DIR) + "/examples/" + name);
    write(name, source);
    std::vector<std::string> expected = LineKinds(source).expected();
    expected.insert(expected.begin(), "filetype tavrelh");
    EXPECT_EQ(nvim("syntax_groups.vim", name), expected) << name;
  }
}

TEST_F(Editors, DetectionByContentLeavesOtherHelpFormats) {
  // Another program's .hlp: neither key lines nor terminators.
  write("OTHER.hlp", "{smcl}\n{title:Help}\nSome help text.\n");
  const std::vector<std::string> other = nvim("syntax_groups.vim", "OTHER.hlp");
  ASSERT_FALSE(other.empty());
  EXPECT_NE(other[0], "filetype tavrelh");
  // A help source without comments, in LF lines, is one.
  write("PLAIN.hlp", "1,2,1\n5,10,4,30\nText.\n\x01\n");
  const std::vector<std::string> plain = nvim("syntax_groups.vim", "PLAIN.hlp");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain[0], "filetype tavrelh");
}

// "LINE CODE" lines by their line number, then as text.
void sort_by_line(std::vector<std::string>& lines) {
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return std::make_pair(std::stol(a), a) < std::make_pair(std::stol(b), b);
  });
}

TEST_F(Editors, NeovimStartsTheServerAndShowsTheDiagnostics) {
  write("MISTAKES.hlp", testing_support::read_file(std::string(SOURCE_DIR) + "/examples/MISTAKES.hlp"));
  std::vector<std::string> got = nvim("lsp_diagnostics.lua", "MISTAKES.hlp");
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], "filetype tavrelh");
  got.erase(got.begin());
  // The hover on line 3, the key line of HELP, shows that record's window.
  EXPECT_EQ(got[got.size() - 2], "hover HELP");
  EXPECT_EQ(got[got.size() - 1], "hover-frame");
  got.resize(got.size() - 2);
  sort_by_line(got);
  // The findings that `tavrelh check` prints, by line and code.
  const RunResult check = tavrelh({"check", "MISTAKES.hlp"});
  std::vector<std::string> expected;
  for (const std::string& line : lines_of(check.out)) {
    // "MISTAKES.hlp:3:1: error: ... [key-not-numbers]"
    const std::size_t first = line.find(':');
    const std::size_t open = line.rfind('[');
    if (first == std::string::npos || open == std::string::npos) continue;
    expected.push_back(std::to_string(std::stol(line.substr(first + 1))) + " " +
                       line.substr(open + 1, line.size() - open - 2));
  }
  ASSERT_GE(expected.size(), 4u) << check.out;
  sort_by_line(expected);
  EXPECT_EQ(got, expected);
}

// :compiler tavrelh and :make: every finding of `tavrelh check` (sources
// and a library alike) becomes an entry at its file, line and column with
// its severity's letter; tavrelh's own line for a file it cannot open stays
// as text; the summary lines give none.
TEST_F(Editors, CompilerFileFillsTheQuickfixListFromCheck) {
  const std::string mistakes = testing_support::read_file(std::string(SOURCE_DIR) + "/examples/MISTAKES.hlp");
  build("MISTAKES", mistakes);
  const std::vector<std::string> targets = {"MISTAKES", "NOSUCH.hlp", "MISTAKES.hlp"};
  const RunResult check = tavrelh({"check", targets[0], targets[1], targets[2]});
  ASSERT_EQ(check.status, 2) << check.err;
  std::vector<std::string> expected;
  for (const std::string& line : lines_of(check.out)) {
    // "FILE:LINE:COL: SEVERITY: MESSAGE [CODE]"
    const std::size_t file_end = line.find(':');
    const std::size_t line_end = line.find(':', file_end + 1);
    const std::size_t col_end = line.find(':', line_end + 1);
    const std::size_t severity_end = line.find(':', col_end + 1);
    ASSERT_NE(severity_end, std::string::npos) << line;
    expected.push_back(line.substr(0, file_end) + "|" + line.substr(file_end + 1, line_end - file_end - 1) + "|" +
                       line.substr(line_end + 1, col_end - line_end - 1) + "|" + line[col_end + 2] + "|" +
                       line.substr(severity_end + 2));
  }
  ASSERT_GT(expected.size(), 20u) << check.out;
  bool open_failure = false;
  for (const std::string& line : lines_of(check.err)) {
    if (line.rfind("tavrelh: ", 0) == 0) {
      expected.push_back("|0|0||" + line);
      open_failure = true;
    }
  }
  EXPECT_TRUE(open_failure) << check.err;
  std::sort(expected.begin(), expected.end());

  // :make runs sh and tee: the system's directories after the bin with tavrelh.
  const std::map<std::string, std::string> env = {
      {"PATH", dir_.at("bin") + ":/usr/bin:/bin"}, {"SHELL", "/bin/sh"}, {"MAKE_ARGS", targets[0] + " " + targets[1]}};
  const std::string script = std::string(SOURCE_DIR) + "/tests/data/editors/compiler_quickfix.vim";
  std::vector<std::string> got = nvim("compiler_quickfix.vim", "MISTAKES.hlp", env);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << "nvim";
  const std::string vim = find_program("vim");
  if (!vim.empty()) {
    got = editor(vim, {"-N", "-u", "NONE", "-i", "NONE", "-es", "-S", script}, "MISTAKES.hlp", env);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "vim";
  }
}

}  // namespace
