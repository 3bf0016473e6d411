// completion_test.cpp - the shell completion of tavrelh: bash with
// bash-completion loaded finds completions/tavrelh.bash where the package
// installs it (a completions directory, under the command's name) and
// completes the commands, each command's options exactly as its --help lists
// them, option values (the finding codes from the tavrelh typed) and
// application names; fish completes from its file; zsh, on a real terminal,
// completes the codes too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "support/tmux.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";
const std::string kCompletions = std::string(SOURCE_DIR) + "/completions";
// The directory of the built tavrelh, put on the completions' PATH: the
// finding codes come from the program being completed.
const std::string kToolDir = std::filesystem::path(TAVRELH_PATH).parent_path();

// Completes the command line `line` (the cursor at its end) as bash does
// on TAB: the loader of bash-completion finds the completion by the
// command's name; one candidate a line.
constexpr const char* kComplete = R"(source /usr/share/bash-completion/bash_completion
_completion_loader tavrelh
COMP_LINE="$1"; COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
registered=$(complete -p tavrelh) || exit 3
function=${registered#*-F }; function=${function%% *}
"$function" tavrelh "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Completion : public testing::Test {
 protected:
  void SetUp() override {
    if (::access(kBashCompletion, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
    dir_.make_dir("share/bash-completion/completions");
    std::filesystem::copy_file(kCompletions + "/tavrelh.bash", dir_.at("share/bash-completion/completions/tavrelh"));
    dir_.make_dir("work");
  }

  std::set<std::string> complete(const std::string& line) const {
    testing_support::RunOptions options;
    options.cwd = dir_.at("work");
    options.env = std::map<std::string, std::string>{{"PATH", kToolDir + ":/usr/bin:/bin"},
                                                     {"BASH_COMPLETION_USER_DIR", dir_.at("share/bash-completion")}};
    const RunResult r =
        testing_support::run("/bin/bash", "bash", {"--norc", "--noprofile", "-c", kComplete, "bash", line}, options);
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    const std::vector<std::string> found = lines(r.out);
    return {found.begin(), found.end()};
  }

  // What `tavrelh ARGS --help` lists: the words at the start of the lines
  // of the section `heading`, the options split at their commas (without
  // -h, which completion leaves to --help; lines that go on a description
  // are not read).
  static std::set<std::string> listed(const std::vector<std::string>& args, const std::string& heading) {
    const RunResult r = testing_support::run(TAVRELH_PATH, "tavrelh", args);
    std::set<std::string> words;
    bool in_section = false;
    for (const std::string& line : lines(r.out)) {
      if (line.rfind(heading, 0) == 0) {
        in_section = true;
      } else if (line.empty() || line[0] != ' ') {
        in_section = false;
      } else if (in_section) {
        std::string first = line.substr(line.find_first_not_of(' '));
        first = first.substr(0, first.find(' '));
        const bool option_section = heading == "Options:";
        if (option_section && first[0] != '-') continue;
        std::istringstream parts(first);
        for (std::string part; std::getline(parts, part, ',');) {
          if (part != "-h") words.insert(part);
        }
      }
    }
    return words;
  }

  TempDir dir_;
};

TEST_F(Completion, BashCompletesTheCommandsAsTavrelhListsThem) {
  EXPECT_EQ(complete("tavrelh l"), (std::set<std::string>{"list", "lsp"}));
  EXPECT_EQ(complete("tavrelh li"), std::set<std::string>{"list"});
  std::set<std::string> commands = listed({"--help"}, "Subcommands:");
  ASSERT_FALSE(commands.empty());
  for (const std::string& option : listed({"--help"}, "Options:")) {
    if (option.rfind("--", 0) == 0) commands.insert(option);
  }
  EXPECT_EQ(complete("tavrelh "), commands);
}

TEST_F(Completion, BashCompletesEachCommandsOptionsAsItsHelpListsThem) {
  for (const std::string& command : listed({"--help"}, "Subcommands:")) {
    EXPECT_EQ(complete("tavrelh " + command + " -"), listed({command, "--help"}, "Options:")) << command;
  }
  EXPECT_EQ(complete("tavrelh build --codepage "), (std::set<std::string>{"437", "850", "1252", "utf-8"}));
  EXPECT_EQ(complete("tavrelh check --format s"), std::set<std::string>{"sarif"});
}

// The codes and titles of every finding, as `check --list-codes --format
// json` gives them.
std::map<std::string, std::string> finding_codes() {
  const RunResult r = testing_support::run(TAVRELH_PATH, "tavrelh", {"check", "--list-codes", "--format", "json"});
  std::map<std::string, std::string> codes;
  for (const auto& code : nlohmann::json::parse(r.out)) codes[code.at("code")] = code.at("title");
  return codes;
}

TEST_F(Completion, BashCompletesTheFindingCodesAfterIgnore) {
  std::set<std::string> codes;
  for (const auto& [code, title] : finding_codes()) codes.insert(code);
  ASSERT_GT(codes.size(), 10u);
  EXPECT_EQ(complete("tavrelh check --ignore "), codes);
  EXPECT_EQ(complete("tavrelh check MISTAKES.hlp --ignore bl"), std::set<std::string>{"blank-line"});
}

// Application names: help sources without their extension and the
// directories that hold a help table; other directories to go down into.
TEST_F(Completion, BashCompletesApplicationNames) {
  dir_.write("work/SHOP.hlp", "");
  dir_.write("work/stock.HLP", "");
  dir_.write("work/notes.txt", "");
  dir_.make_dir("work/LIB");
  dir_.write("work/LIB/helptext.dbf", "");
  dir_.make_dir("work/apps");
  dir_.write("work/apps/ORDERS.hlp", "");
  EXPECT_EQ(complete("tavrelh list "), (std::set<std::string>{"LIB ", "SHOP ", "stock ", "LIB/", "apps/"}));
  EXPECT_EQ(complete("tavrelh list apps/"), std::set<std::string>{"apps/ORDERS "});
  EXPECT_EQ(complete("tavrelh build S"), (std::set<std::string>{"SHOP ", "SHOP.hlp "}));
}

TEST_F(Completion, FishCompletesAndZshReadsItsFile) {
  if (::access("/usr/bin/fish", X_OK) == 0) {
    dir_.write("work/SHOP.hlp", "");
    testing_support::RunOptions options;
    options.cwd = dir_.at("work");
    const RunResult r = testing_support::run("/usr/bin/fish", "fish",
                                             {"--no-config", "-c",
                                              "set PATH " + kToolDir + " $PATH; source " + kCompletions +
                                                  "/tavrelh.fish; complete -C 'tavrelh l'; complete -C 'tavrelh list "
                                                  "'; complete -C 'tavrelh check --ignore du'"},
                                             options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("list\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SHOP\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duplicate-key\t" + finding_codes().at("duplicate-key") + "\n"), std::string::npos) << r.out;
  }
  if (::access("/usr/bin/zsh", X_OK) == 0) {
    const RunResult r = testing_support::run("/usr/bin/zsh", "zsh", {"-n", kCompletions + "/_tavrelh"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

// zsh completes only in an interactive shell: one in a tmux pane, with the
// completion system loaded from completions/, gets TAB after --ignore.
TEST_F(Completion, ZshCompletesTheFindingCodesOnATerminal) {
  testing_support::Tmux tmux(dir_);
  if (::access("/usr/bin/zsh", X_OK) != 0 || !tmux.available()) GTEST_SKIP() << "zsh or tmux is not installed";
  testing_support::PaneOptions pane;
  pane.cwd = dir_.at("work");
  pane.env = std::map<std::string, std::string>{
      {"PATH", kToolDir + ":/usr/bin:/bin"}, {"HOME", dir_.at("work")}, {"TERM", "xterm"}};
  tmux.start({"/usr/bin/zsh", "-f"}, pane);
  tmux.type("fpath=(" + kCompletions + " $fpath); autoload -U compinit; compinit -u; PS1='> '");
  tmux.keys({"Enter"});
  tmux.type("tavrelh check --ignore dup");
  tmux.keys({"Tab"});
  const auto completed = [&] {
    for (const std::string& row : tmux.rows()) {
      if (row == "> tavrelh check --ignore duplicate-key") return true;
    }
    return false;
  };
  EXPECT_TRUE(testing_support::wait_until(completed)) << testing::PrintToString(tmux.rows());
}

}  // namespace
