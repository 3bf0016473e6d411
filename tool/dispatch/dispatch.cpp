// dispatch.cpp - the commands and options of tavrelh, and the exit status of a
// command line that does not parse.
#include "tool/dispatch/dispatch.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/application_name.h"
#include "platform/signals.h"
#include "tool/build/build_command.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/cli/source_options.h"
#include "tool/cli/suggest.h"

#ifndef TAVREL_VERSION
#error "TAVREL_VERSION is set by the build (the project's version)"
#endif

namespace tool {

namespace {

constexpr const char* kAbout =
    "tavrelh - the help library tool: lists, shows, checks and rebuilds the help\n"
    "texts that tavrelh1 and tavrelh2 build (helptext.txt and helptext.dbf).\n"
    "Only build writes: every other command opens the library read-only and shared.\n";

constexpr const char* kFooter =
    "The library directory is TVL_L when it holds more than blanks, else APP.\n"
    "Exit status: 0 fine, 1 findings (or a library that cannot be rebuilt),\n"
    "2 usage or unreadable input.";

struct Parsed {
  CommonOptions common;
  CheckOptions check;
  std::string application;
  std::string key;
  std::optional<std::string> out;
  bool json = false;
  bool html = false;
  ShowOptions show;
  std::string new_target;            // diff's NEW
  bool stat = false;                 // diff --stat
  bool quiet = false;                // diff --quiet
  std::optional<std::string> table;  // list --table FILE
};

void add_common(CLI::App& command, Parsed& p) {
  command.add_option("--library", p.common.library, "the help library directory (else TVL_L, else APP)")
      ->option_text("DIR");
  command.add_option("--codepage", p.common.code_page, "code page of the help texts: 437, 850, 1252 or utf-8")
      ->option_text("CP")
      ->capture_default_str();
}

CLI::App* add_app_command(CLI::App& app, Parsed& p, const char* name, const char* about) {
  CLI::App* command = app.add_subcommand(name, about);
  add_common(*command, p);
  return command;
}

// A command that judges help sources: --library and the source options.
CLI::App* add_source_command(CLI::App& app, Parsed& p, const char* name, const char* about) {
  CLI::App* command = app.add_subcommand(name, about);
  command->add_option("--library", p.common.library, "the help library directory (else TVL_L, else APP)")
      ->option_text("DIR");
  add_source_options(*command, p.common, "code page of the help texts: 437, 850, 1252 or utf-8");
  return command;
}

// The application name; needed unless --library names the directory.
void add_application(CLI::App& command, Parsed& p) {
  command.add_option("APP", p.application, "application name (may be left out with --library)");
}

// The long option nearest to the first "--word" of the command line that
// `command` does not know, if one is near enough.
std::optional<std::string> misspelt_option(CLI::App& command, int argc, const char* const* argv) {
  std::vector<std::string> names = {"--help"};
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 3 || arg.substr(0, 2) != "--") continue;
    const std::string word(arg.substr(0, arg.find('=')));
    if (std::find(names.begin(), names.end(), word) != names.end()) continue;
    return nearest(word, names);
  }
  return std::nullopt;
}

// The subcommand that the command line names, if any: the first argument
// that is one.
CLI::App* named_subcommand(CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    for (CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_name() == argv[i]) return sub;
    }
  }
  return nullptr;
}

std::string name_fault_message(const std::string& name, common::NameFault fault) {
  switch (fault) {
    case common::NameFault::kNone:
      break;
    case common::NameFault::kDot:
      return "application name '" + name + "' holds a dot: give the name without an extension";
    case common::NameFault::kEmpty:
      return "application name '" + name + "' ends without a name: give the application's name";
    case common::NameFault::kDriveRoot:
      return "application name '" + name +
             "' is a drive: the library would go into its root; give the application's name";
  }
  return {};
}

}  // namespace

int run(int argc, const char* const* argv) {
  Parsed p;
  CLI::App app(kAbout, "tavrelh");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("tavrelh ") + TAVREL_VERSION);
  app.require_subcommand(1);

  CLI::App* list =
      add_app_command(app, p, "list", "one line per record: key, window, offset, length, longest line, text");
  list->add_flag("--json", p.json, "an array of objects: the ten columns and the decoded text");
  list->add_option("--table", p.table, "the help table FILE alone, without the texts (for git's textconv)")
      ->option_text("FILE");
  add_application(*list, p);

  CLI::App* show = add_app_command(app, p, "show", "draw the help window of KEY on the 80 x 25 screen");
  show->add_flag("--plain", p.show.plain, "25 lines of 80 characters, no colour, even on a terminal");
  show->add_flag("--ascii", p.show.ascii, "frame of + - | instead of box characters");
  show->add_option("KEY", p.key, "the key, as 1,2,3")->required();
  add_application(*show, p);

  CLI::App* check = add_source_command(
      app, p, "check", "findings in help libraries (APP) and help sources (FILE.hlp, - for standard input)");
  check->add_option("TARGET", p.check.targets,
                    "application names, help source files (FILE.hlp) and - for a source on standard input "
                    "(none with --library: that library)");
  check->add_option("--format", p.check.format, "gcc (FILE:LINE:COL: SEVERITY: MESSAGE [CODE]), json or sarif")
      ->check(CLI::IsMember({"gcc", "json", "sarif"}))
      ->option_text("gcc|json|sarif (default gcc)");
  check
      ->add_option("--color", p.check.color,
                   "colour the gcc lines: auto (on a terminal, without NO_COLOR or TERM=dumb), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->option_text("auto|always|never (default auto)");
  check->add_flag("--list-codes", p.check.list_codes,
                  "every code with its severity, title and fix (--format json too)");

  CLI::App* decompile = add_app_command(app, p, "decompile", "write a help source that rebuilds the library");
  decompile->add_option("-o,--output", p.out, "write to FILE (default: standard output)")->option_text("FILE");
  add_application(*decompile, p);

  CLI::App* exporter = add_app_command(app, p, "export", "one HTML page of every help window and its findings");
  exporter->add_flag("--html", p.html, "HTML, the only format")->required();
  exporter->add_option("-o,--output", p.out, "write to FILE (default: standard output)")->option_text("FILE");
  add_application(*exporter, p);

  CLI::App* browse =
      add_app_command(app, p, "browse", "the help windows full-screen, one at a time, as the application draws them");
  browse->add_option("TARGET", p.application, "application name, or a help source FILE.hlp (watched for changes)")
      ->required();

  CLI::App* diff = app.add_subcommand("diff", "the records that two libraries or help sources hold differently");
  diff->add_option("--codepage", p.common.code_page, "code page of the help texts: 437, 850, 1252 or utf-8")
      ->option_text("CP")
      ->capture_default_str();
  CLI::Option* diff_json = diff->add_flag("--json", p.json, "the differences as one JSON object");
  diff->add_flag("--stat", p.stat, "a line for each kind of change (added, changed, removed) and a total")
      ->excludes(diff_json);
  diff->add_flag("--quiet", p.quiet, "print nothing: the exit status alone says whether they differ");
  diff->add_option("OLD", p.application, "a library directory, or a help source FILE.hlp")->required();
  diff->add_option("NEW", p.new_target, "a library directory, or a help source FILE.hlp")->required();

  BuildOptions b;
  CLI::App* build =
      app.add_subcommand("build", "build the help library from APP.hlp in one step, as tavrelh1 and tavrelh2 do");
  build->add_flag("--strict", b.strict, "warnings stop the build too (status 1)");
  build->add_flag("--watch", b.watch, "build, then build again each time the help source changes");
  build->add_option("--library", b.library, "the help library directory (else TVL_L, else APP)")->option_text("DIR");
  add_source_options(*build, b, "code page of the library: 437, 850, 1252 or utf-8");
  build->add_option("APP", b.target, "application name, or its help source APP.hlp")->required();
  build->footer(
      "The library directory is --library DIR, else TVL_L when it holds more than\n"
      "blanks, else APP; it must exist. The files are those of tavrelh1 APP.\n"
      "Exit status: 0 built, 1 not built (a failure, a refusal, or warnings with\n"
      "--strict), 2 usage.");

  CLI::App* lsp = app.add_subcommand("lsp", "the language server of help sources on standard input and output");
  lsp->add_option("--codepage", p.common.code_page, "code page of the help sources: 437, 850, 1252 or utf-8")
      ->option_text("CP")
      ->capture_default_str();
  lsp->footer(
      "Started by an editor: LSP 3.17 messages on standard input, answers on standard\n"
      "output. Exit status: 0 after shutdown and exit, 1 for an exit or an end of the\n"
      "input without shutdown, 2 usage.");

  // A first argument that names no command may be a misspelt one.
  std::vector<std::string> names;
  for (CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  if (argc > 1 && argv[1][0] != '-' && std::find(names.begin(), names.end(), argv[1]) == names.end()) {
    std::string text = "unknown command '" + std::string(argv[1]) + "'";
    if (const std::optional<std::string> meant = nearest(argv[1], names)) text += ": did you mean '" + *meant + "'?";
    return fail(text + " (tavrelh --help for the commands)");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    Output out;
    out << app.help() << "\n";
    return finish_output(out, kExitFine);
  } catch (const CLI::CallForAllHelp&) {
    Output out;
    out << app.help("", CLI::AppFormatMode::All) << "\n";
    return finish_output(out, kExitFine);
  } catch (const CLI::CallForVersion& e) {
    Output out;
    out << e.what() << "\n";
    return finish_output(out, kExitFine);
  } catch (const CLI::ParseError& e) {
    CLI::App* sub = named_subcommand(app, argc, argv);
    const std::string help = sub != nullptr ? "tavrelh " + sub->get_name() + " --help" : "tavrelh --help";
    std::string text = (sub != nullptr ? sub->get_name() + ": " : "") + std::string(e.what());
    if (const std::optional<std::string> meant = misspelt_option(sub != nullptr ? *sub : app, argc, argv)) {
      text += ": did you mean '" + *meant + "'?";
    }
    return fail(text + " (" + help + " for usage)");
  }

  for (CLI::App* command : {list, show, decompile, exporter}) {
    if (command->parsed() && p.application.empty() && !p.common.library && !(command == list && p.table)) {
      return fail(command->get_name() + ": APP is required unless --library DIR names the library (tavrelh " +
                  command->get_name() + " --help for usage)");
    }
  }
  if (check->parsed() && p.check.targets.empty() && !p.common.library && !p.check.list_codes) {
    return fail("check: TARGET is required unless --library DIR names the library (tavrelh check --help for usage)");
  }

  // The exit statuses of a build: 0 built, 1 not built, 2 usage.
  if (build->parsed()) return run_build(b);
  if (lsp->parsed()) return run_lsp(p.common);
  // browse keeps its own signals. The other commands write results: a
  // closed pipe and the file-size limit come back as failed writes, and
  // a signal that ends the command removes its temporaries.
  if (!browse->parsed()) platform::install_tool_signals();
  // The application name is taken as the stages take it (a name with a dot
  // is a help source, which only check reads); --library may stand in for it.
  if (browse->parsed()) return run_browse(p.common, p.application);
  if (diff->parsed()) {
    const DiffForm form = p.quiet  ? DiffForm::kQuiet
                          : p.stat ? DiffForm::kStat
                          : p.json ? DiffForm::kJson
                                   : DiffForm::kPlain;
    return run_diff(p.common, p.application, p.new_target, form);
  }
  if (list->parsed() && p.table) {
    if (!p.application.empty() || p.common.library) {
      return fail(
          "list: --table FILE reads that table alone: give no APP and no --library (tavrelh list --help for usage)");
    }
    return run_list_table(p.common, *p.table, p.json);
  }
  if (const common::NameFault fault = common::application_name_fault(p.application);
      !p.application.empty() && fault != common::NameFault::kNone) {
    message(name_fault_message(p.application, fault));
    return kExitUsage;
  }
  if (list->parsed()) return run_list(p.common, p.application, p.json);
  if (show->parsed()) return run_show(p.common, p.key, p.application, p.show);
  if (check->parsed()) return run_check(p.common, p.check);
  if (decompile->parsed()) return run_decompile(p.common, p.application, p.out);
  if (exporter->parsed()) return run_export_html(p.common, p.application, p.out);
  return kExitUsage;
}

}  // namespace tool
