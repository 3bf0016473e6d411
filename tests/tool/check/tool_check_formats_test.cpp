// tool_check_formats_test.cpp - the forms of `tavrelh check`'s output, each
// read the way its readers read it: the gcc lines by vim's default error
// format, the JSON loaded, the SARIF log checked for the fields its schema
// requires; the three agree. Colour, caret notation and the command line's
// manners.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "support/tmux.h"
#include "support/tool_fixture.h"
#include "tool/check/findings.h"

namespace {

using namespace tool_tests;
using nlohmann::json;

// Findings of every severity over two sources and a library, whose store
// has a stretch that belongs to no record (a finding on the file as a
// whole, line 0).
class CheckFormats : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write("A.hlp", "1,2,3\r\n5,10,4,30\r\nText.\r\n\x01\r\n1,2,3\r\n20,70,9,20\r\nCaf\xc3\xa9\r\n\x01\r\n");
    write("B.hlp", "1,2\r\n5,10,4,30\r\nText.\r\n^A\r\n");
    dir_.make_dir("run/L");
    write("L/helptext.dbf", help_table_bytes({record_of(kRecord1), record_of(kRecord2)}));
    write("L/helptext.txt", kExampleStore + "left over");
  }

  RunResult check(const std::string& format) const {
    return tavrelh({"check", "--format", format, "A.hlp", "B.hlp", "L"});
  }
};

// What a finding says, whichever form gave it.
struct Said {
  std::string file;
  long line;
  long column;
  std::string severity;
  std::string code;
  std::string message;
  bool operator==(const Said&) const = default;
};

std::vector<Said> from_json(const json& findings) {
  std::vector<Said> out;
  for (const json& f : findings) {
    out.push_back({f.at("file"), f.at("line"), f.at("column"), f.at("severity"), f.at("code"), f.at("message")});
  }
  return out;
}

TEST_F(CheckFormats, GccLinesAreReadByVimsDefaultErrorFormat) {
  const RunResult r = check("gcc");
  ASSERT_EQ(r.status, 1) << r.err;
  if (!std::filesystem::exists("/usr/bin/vim")) GTEST_SKIP() << "vim is not installed (scripts/packages.sh)";
  write("out.txt", r.out);
  // Each quickfix entry as "valid|lnum|col|file|text".
  const RunResult vim = testing_support::run(
      "/usr/bin/vim", "vim",
      {"-es", "-u", "NONE", "-i", "NONE", "-N", "-c", "cgetfile out.txt", "-c",
       "call writefile(map(getqflist(), {_, e -> e.valid . '|' . e.lnum . '|' . e.col . '|' . bufname(e.bufnr) . "
       "'|' . e.text}), 'qf.txt')",
       "-c", "qa!"},
      in_run_directory());
  ASSERT_EQ(vim.status, 0) << vim.out << vim.err;
  const std::vector<std::string> entries = lines_of(read("qf.txt"));
  const json findings = json::parse(check("json").out);
  ASSERT_EQ(entries.size(), findings.size()) << read("qf.txt");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& f = findings[i];
    const std::string expected = "1|" + std::to_string(f.at("line").get<long>()) + "|" +
                                 std::to_string(f.at("column").get<long>()) + "|" + f.at("file").get<std::string>() +
                                 "| " + f.at("severity").get<std::string>() + ": " +
                                 f.at("message").get<std::string>() + " [" + f.at("code").get<std::string>() + "]";
    EXPECT_EQ(entries[i], expected);
  }
}

TEST_F(CheckFormats, JsonAndGccSayTheSame) {
  const RunResult gcc = check("gcc");
  const RunResult js = check("json");
  EXPECT_EQ(js.status, gcc.status);
  EXPECT_EQ(js.err, "");  // no summary lines: standard output is the document
  const std::vector<Said> said = from_json(json::parse(js.out));
  std::vector<std::string> lines;
  std::set<std::string> codes;
  for (const Said& s : said) {
    lines.push_back(s.file + ":" + std::to_string(s.line) + ":" + std::to_string(s.column) + ": " + s.severity + ": " +
                    s.message + " [" + s.code + "]");
    codes.insert(s.code);
    EXPECT_NE(tool::find_code(s.code), nullptr) << s.code;
  }
  EXPECT_EQ(lines_of(gcc.out), lines);
  // The sources and the library each gave something, of all three severities.
  EXPECT_EQ(codes, (std::set<std::string>{"duplicate-key", "window-off-screen", "utf8-text", "key-not-numbers",
                                          "spelled-terminator", "store-gap"}))
      << js.out;
  EXPECT_EQ(gcc.err, "3 errors, 2 warnings, 1 note in 2 help sources and 1 library\n");
}

TEST_F(CheckFormats, SarifHoldsWhatItsSchemaRequiresAndAgrees) {
  const RunResult r = check("sarif");
  EXPECT_EQ(r.status, 1);
  const json log = json::parse(r.out);
  // sarifLog: version and runs; run: tool; tool: driver; driver: name;
  // result: message; reportingDescriptor (a rule): id.
  EXPECT_EQ(log.at("version"), "2.1.0");
  ASSERT_EQ(log.at("runs").size(), 1u);
  const json& run = log["runs"][0];
  const json& driver = run.at("tool").at("driver");
  EXPECT_EQ(driver.at("name"), "tavrelh");
  const json& rules = driver.at("rules");
  ASSERT_EQ(rules.size(), tool::finding_codes().size());
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].at("id"), tool::finding_codes()[i].name);

  const std::vector<Said> said = from_json(json::parse(check("json").out));
  const json& results = run.at("results");
  ASSERT_EQ(results.size(), said.size());
  for (std::size_t i = 0; i < said.size(); ++i) {
    const json& res = results[i];
    EXPECT_EQ(res.at("message").at("text"), said[i].message);
    EXPECT_EQ(res.at("ruleId"), said[i].code);
    EXPECT_EQ(rules[res.at("ruleIndex").get<std::size_t>()].at("id"), said[i].code);
    static const std::set<std::string> kLevels = {"error", "warning", "note"};
    EXPECT_EQ(kLevels.count(res.at("level")), 1u);
    EXPECT_EQ(res.at("level"), said[i].severity);
    const json& where = res.at("locations").at(0).at("physicalLocation");
    EXPECT_EQ(where.at("artifactLocation").at("uri"), said[i].file);
    if (said[i].line == 0) {
      EXPECT_FALSE(where.contains("region"));  // the file as a whole
    } else {
      EXPECT_EQ(where.at("region").at("startLine"), said[i].line);
      EXPECT_EQ(where.at("region").at("startColumn"), said[i].column);
    }
  }
}

TEST_F(CheckFormats, ColourOnlyWhenAskedOrOnATerminal) {
  const std::string kEscape = "\x1b[";
  RunResult r = tavrelh({"check", "--color=always", "B.hlp"});
  EXPECT_NE(r.out.find(kEscape + "1;31merror:"), std::string::npos) << r.out;
  r = tavrelh({"check", "--color=always", "B.hlp"}, {{"NO_COLOR", "1"}});
  EXPECT_NE(r.out.find(kEscape), std::string::npos) << "an explicit --color=always outweighs NO_COLOR";
  for (const char* colour : {"--color=auto", "--color=never"}) {
    r = tavrelh({"check", colour, "B.hlp"});  // standard output is a pipe
    EXPECT_EQ(r.out.find(kEscape), std::string::npos) << colour;
  }
  r = tavrelh({"check", "--color=sometimes", "B.hlp"});
  EXPECT_EQ(r.status, 2);
}

// --color=auto: colour on a terminal, none there with NO_COLOR set.
TEST_F(CheckFormats, ColourOnATerminalUnlessNoColor) {
  struct Case {
    const char* term;
    const char* no_color;  // nullptr: unset
    bool colour;
  };
  for (const Case& c :
       {Case{"xterm-256color", nullptr, true}, Case{"xterm-256color", "1", false}, Case{"dumb", nullptr, false}}) {
    const bool no_colour = !c.colour;
    SCOPED_TRACE(std::string("TERM=") + c.term + (c.no_color != nullptr ? " NO_COLOR=1" : ""));
    testing_support::Tmux tmux(dir_);
    if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
    testing_support::PaneOptions pane;
    pane.cwd = dir_.at("run");
    std::map<std::string, std::string> env = env_;
    if (c.no_color != nullptr) env["NO_COLOR"] = c.no_color;
    pane.env = env;
    // tmux sets the pane's TERM itself: env sets it for the program.
    tmux.start({"/usr/bin/env", std::string("TERM=") + c.term, TAVRELH_PATH, "check", "B.hlp"}, pane);
    ASSERT_EQ(tmux.exit_status(), 1);
    const std::string screen = tmux.command({"capture-pane", "-p", "-e", "-t", "0"});
    EXPECT_NE(screen.find("error:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\x1b[") != std::string::npos, !no_colour) << screen;
  }
}

// Control bytes that a finding quotes from a source or a table are shown in
// caret notation: CR as ^M, TAB as ^I, NUL as ^@, DEL as ^?.
TEST_F(ToolTest, QuotedControlBytesInCaretNotation) {
  write("S.hlp", "1,2\r3\x7f\r\n5,\t10,\t4,\t30\r\nText.\r\n\x01\r\n");
  RunResult r = tavrelh({"check", "S.hlp"});
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_NE(lines[0].find("key '1,2^M3^?' is not three numbers"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("window line '5,^I10,^I4,^I30' counts only in its first 11 characters, '5,^I10,^I4,^I3'"),
            std::string::npos)
      << lines[1];
  dir_.make_dir("run/L");
  write("L/helptext.dbf",
        help_table_bytes({record_of(with(kRecord1, 7, std::string("x\x00\r\t\x7f", 5))), record_of(kRecord2)}));
  write("L/helptext.txt", kExampleStore);
  r = tavrelh({"check", "L"});
  EXPECT_NE(r.out.find("'x^@^M^I^?' is not a number"), std::string::npos) << r.out;
  for (const char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << r.out;
}

// ==== The command line's manners ====

TEST_F(ToolTest, AMisspeltCommandGetsASuggestion) {
  RunResult r = tavrelh({"lst", "SHOP"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavrelh: unknown command 'lst': did you mean 'list'? (tavrelh --help for the commands)\n");
  r = tavrelh({"chekc", "SHOP"});
  EXPECT_NE(r.err.find("did you mean 'check'?"), std::string::npos) << r.err;
  r = tavrelh({"frobnicate"});
  EXPECT_EQ(r.err, "tavrelh: unknown command 'frobnicate' (tavrelh --help for the commands)\n");
}

TEST_F(ToolTest, AUsageErrorNamesTheCommandsOwnHelp) {
  RunResult r = tavrelh({"show", "--plane", "1,2,3", "SHOP"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": did you mean '--plain'? (tavrelh show --help for usage)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("tavrelh: show: ", 0), 0u) << r.err;
  r = tavrelh({"check", "--formt=json", "SHOP"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": did you mean '--format'? (tavrelh check --help for usage)"), std::string::npos) << r.err;
  r = tavrelh({"check", "--format=xml", "SHOP"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(tavrelh check --help for usage)"), std::string::npos) << r.err;
}

TEST_F(ToolTest, LibraryDirectoryWithoutAnApplicationName) {
  build("SHOP", kExample);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "--library", "SHOP"},
                                               {"show", "--library", "SHOP", "1,2,3"},
                                               {"check", "--library", "SHOP"},
                                               {"decompile", "--library", "SHOP"},
                                               {"export", "--html", "--library", "SHOP"}}) {
    const RunResult r = tavrelh(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << r.err;
  }
  const RunResult r = tavrelh({"list"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tavrelh: list: APP is required unless --library DIR names the library (tavrelh list --help for usage)\n");
}

}  // namespace

namespace {

// The text with scdoc's escapes undone and every run of white space made one
// blank, so that a wrapped paragraph reads as one line.
std::string flattened(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) c = text[++i];
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The man page and the reference are written from the code table: every
// code stands in both with its severity, title and fix as the table has
// them (scripts/finding_codes_docs.py writes them from the table).
TEST(CheckCodes, ManPageAndReferenceHoldEveryCodeAsTheTableHasIt) {
  const std::string man = flattened(testing_support::read_file(std::string(SOURCE_DIR) + "/man/tavrelh.1.scd"));
  const std::string ref = testing_support::read_file(std::string(SOURCE_DIR) + "/docs/reference.md");
  std::set<std::string> seen;
  for (const tool::FindingCode& c : tool::finding_codes()) {
    EXPECT_TRUE(seen.insert(std::string(c.name)).second) << "code given twice: " << c.name;
    const std::string severity(tool::severity_name(c.severity));
    EXPECT_NE(man.find("*" + std::string(c.name) + "* (" + severity + ")"), std::string::npos) << c.name;
    EXPECT_NE(man.find(std::string(c.title.substr(1)) + ". " + std::string(c.fix)), std::string::npos) << c.name;
    const std::string row = "| `" + std::string(c.name) + "` | " + severity + " | " + std::string(c.title) + " | " +
                            std::string(c.fix) + " |";
    EXPECT_NE(ref.find(row), std::string::npos) << row;
  }
}

}  // namespace
