// show_command.cpp - `tavrelh show KEY APP`: one help window on the screen.
#include "common/help_key.h"
#include "platform/std_streams.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/drawing/screen.h"
#include "tool/reading/display_text.h"
#include "tool/reading/library.h"
#include "tool/reading/record_view.h"
#include "tool/reading/text_store.h"

namespace tool {

namespace {

bool has_key(const HelpRecord& r, const common::HelpKey& key) {
  return r.value[kViewset] == key.viewset && r.value[kWindow] == key.window && r.value[kField] == key.field;
}

}  // namespace

int run_show(const CommonOptions& common, const std::string& key_text, const std::string& application,
             const ShowOptions& options) {
  const std::optional<common::HelpKey> key = common::parse_help_key(key_text);
  if (!key) return fail("key '" + key_text + "' is not three numbers such as 1,2,3");
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  std::optional<OpenLibrary> lib = open_library(application, common.library);
  if (!lib) return kExitUsage;
  if (!output_clear(std::nullopt, library_inputs(lib->paths))) return kExitUsage;
  HelpRecord r;
  bool found = false;
  // The first record with the key, as the application finds it.
  while (!found && lib->table->next(r)) found = has_key(r, *key);
  if (!found) {
    message(shown(lib->paths.table) + ": no record with key " + key_text);
    return kExitFindings;
  }
  const std::optional<Window> window = record_window(r);
  if (!window) {
    message(shown(lib->paths.table) + ": record " + std::to_string(r.number) + " (key " + r.key() + "): window " +
            r.window() + " is not four numbers");
    return kExitFindings;
  }
  const Screen screen = draw_window(*window, screen_lines(record_text(r, *lib->store), *decoder),
                                    options.ascii ? FrameStyle::kAscii : FrameStyle::kBox);
  Output out;
  std::string note = screen_note(*window, screen);
  if (r.deleted) note += "record " + std::to_string(r.number) + " (key " + r.key() + ") is marked deleted\n";
  // On a terminal the screen goes without a line end after its last row,
  // so that a terminal of 25 rows keeps its first row in view.
  const bool terminal = !options.plain && platform::is_terminal(platform::StdStream::kOut);
  std::string rows = terminal && colour_wanted_on_stdout() ? coloured_rows(screen) : plain_rows(screen);
  if (terminal && note.empty()) rows.pop_back();
  out << rows << note;
  return finish_output(out, kExitFine);
}

}  // namespace tool
