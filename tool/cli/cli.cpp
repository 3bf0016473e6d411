// cli.cpp - the commands and options of tavrelh, and the exit status of a
// command line that does not parse.
#include "tool/cli/cli.h"

#include <CLI/CLI.hpp>

#include "tool/cli/commands.h"
#include "tool/cli/output.h"

#ifndef TAVREL_VERSION
#error "TAVREL_VERSION is set by the build (the project's version)"
#endif

namespace tool {

namespace {

constexpr const char* kAbout =
    "tavrelh - the help library tool: lists, shows, checks and rebuilds the help\n"
    "texts that tavrelh1 and tavrelh2 build (helptext.txt and helptext.dbf).\n"
    "It only reads: the library is opened read-only and shared.\n";

constexpr const char* kFooter =
    "The library directory is TVL_L when it holds more than blanks, else APP.\n"
    "Exit status: 0 fine, 1 findings (or a library that cannot be rebuilt),\n"
    "2 usage or unreadable input.";

struct Parsed {
  CommonOptions common;
  std::string application;
  std::string key;
  std::optional<std::string> out;
  bool json = false;
  bool html = false;
  ShowOptions show;
  std::string new_target;  // diff's NEW
};

// Both options write into p.common whichever command they are added to. The library stays nullopt
// when --library is absent, which the later tests for a missing APP rely on.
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

}  // namespace

int run(int argc, const char* const* argv) {
  Parsed p;
  CLI::App app(kAbout, "tavrelh");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("tavrelh ") + TAVREL_VERSION);
  app.require_subcommand(1);

  CLI::App* list = add_app_command(app, p, "list", "one line per record: key, window, offset, length, longest line, text");
  list->add_flag("--json", p.json, "an array of objects: the ten columns and the decoded text");
  list->add_option("APP", p.application, "application name")->required();

  CLI::App* show = add_app_command(app, p, "show", "draw the help window of KEY on the 80 x 25 screen");
  show->add_flag("--plain", p.show.plain, "25 lines of 80 characters, no colour, even on a terminal");
  show->add_flag("--ascii", p.show.ascii, "frame of + - | instead of box characters");
  show->add_option("KEY", p.key, "the key, as 1,2,3")->required();
  show->add_option("APP", p.application, "application name")->required();

  CLI::App* check = add_app_command(app, p, "check", "findings in a help library (APP) or a help source (FILE.hlp)");
  check->add_option("TARGET", p.application, "application name, or a help source file")->required();

  CLI::App* decompile = add_app_command(app, p, "decompile", "write a help source that rebuilds the library");
  decompile->add_option("-o,--output", p.out, "write to FILE (default: standard output)")->option_text("FILE");
  decompile->add_option("APP", p.application, "application name")->required();

  CLI::App* exporter = add_app_command(app, p, "export", "one HTML page of every help window and its findings");
  exporter->add_flag("--html", p.html, "HTML, the only format")->required();
  exporter->add_option("-o,--output", p.out, "write to FILE (default: standard output)")->option_text("FILE");
  exporter->add_option("APP", p.application, "application name")->required();

  CLI::App* diff = app.add_subcommand("diff", "the records that two libraries or help sources hold differently");
  diff->add_option("--codepage", p.common.code_page, "code page of the help texts: 437, 850, 1252 or utf-8")
      ->option_text("CP")
      ->capture_default_str();
  diff->add_flag("--json", p.json, "the differences as one JSON object");
  diff->add_option("OLD", p.application, "a library directory, or a help source FILE.hlp")->required();
  diff->add_option("NEW", p.new_target, "a library directory, or a help source FILE.hlp")->required();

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
    message(std::string(e.what()) + " (tavrelh --help for usage)");
    return kExitUsage;
  }

  // The application name is taken as the stages take it: without a dot
  // (a name with one is a help source, which only check reads).
  if (diff->parsed()) return run_diff(p.common, p.application, p.new_target, p.json);
  if (!check->parsed() && p.application.find('.') != std::string::npos) {
    message("application name '" + p.application + "' holds a dot: give the name without an extension");
    return kExitUsage;
  }
  if (list->parsed()) return run_list(p.common, p.application, p.json);
  if (show->parsed()) return run_show(p.common, p.key, p.application, p.show);
  if (check->parsed()) return run_check(p.common, p.application);
  if (decompile->parsed()) return run_decompile(p.common, p.application, p.out);
  if (exporter->parsed()) return run_export_html(p.common, p.application, p.out);
  return kExitUsage;
}

}  // namespace tool
