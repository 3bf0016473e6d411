// list_command.cpp - `tavrelh list`: one line per record, or JSON; with
// --table, the records of a help table file alone, without their texts (the
// text store is not looked for: git's textconv hands over a copy of the
// table by itself).
#include <nlohmann/json.hpp>

#include "platform/std_streams.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/reading/display_text.h"
#include "tool/reading/library.h"
#include "tool/reading/record_view.h"
#include "tool/reading/text_store.h"

namespace tool {

namespace {

// Prints a help table in table order, either as padded columns or as one JSON array. The decoder
// and the library are opened before anything is printed, so a bad option leaves standard output
// empty. Each record is then read, its text fetched from the store and the result written before
// the next one is read.
std::string padded(std::string text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

// key, window, offset, length, longest line, then the first text line cut
// so that the whole line fits `width` columns (0: not cut); "*" first for a
// record marked deleted.
std::string list_line(const HelpRecord& r, TextDecoder& decoder, std::string_view text, std::size_t width) {
  std::string line = r.deleted ? "*" : "";
  // The asterisk takes one column from the key, so 1 + 11 and 12 keep the columns aligned. Cells
  // that fit make a prefix of 12 + 13 + 7 + 1 + 5 + 1 + 3 + 2 = 44; longer ones are not cut and
  // push the rest right.
  line += padded(r.key(), r.deleted ? 11 : 12, false) + padded(r.window(), 13, false) +
          padded(r.text[kOffset], 7, true) + " " + padded(r.text[kLength], 5, true) + " " +
          padded(r.text[kLongest], 3, true) + "  ";
  const std::vector<std::string_view> lines = text_lines(text);
  if (!lines.empty()) {
    const std::vector<std::string> chars = decoder.characters(lines.front());
    // Measured from the prefix as built: at width 80 and a prefix of 44, 36 characters remain. A
    // prefix that fills the width leaves 0, which avoids unsigned wraparound.
    const std::size_t room = width == 0 ? chars.size() : (width > line.size() ? width - line.size() : 0);
    for (std::size_t i = 0; i < chars.size() && i < room; ++i) line += chars[i];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// `text` is nullopt when no text store is read (list --table).
nlohmann::ordered_json json_record(const HelpRecord& r, TextDecoder& decoder, std::optional<std::string_view> text) {
  nlohmann::ordered_json o;
  o["record"] = r.number;
  o["deleted"] = r.deleted;
  for (int c = 0; c < kCells; ++c) {
    const std::string name(cell_name(c));
    if (r.value[c]) {
      o[name] = *r.value[c];
    } else {
      o[name] = nullptr;
      o[name + "_raw"] = decoder.text(r.bytes[c]);
    }
  }
  if (text) {
    o["text"] = decoder.text(*text);
  } else {
    o["text"] = nullptr;
  }
  return o;
}

// Every record of `table` as a line or in JSON, each with its text from
// `store`, or without a text when there is no store.
int list_records(HelpTable& table, TextStore* store, TextDecoder& decoder, bool json, const std::string& table_path) {
  const std::size_t width = static_cast<std::size_t>(platform::terminal_columns(platform::StdStream::kOut));
  Output out;
  HelpRecord r;
  bool first = true;
  if (json) out << "[";
  while (table.next(r)) {
    const std::optional<std::string_view> text =
        store != nullptr ? std::optional<std::string_view>(record_text(r, *store)) : std::nullopt;
    if (json) {
      out << (first ? "\n" : ",\n")
          << json_record(r, decoder, text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      out << list_line(r, decoder, text.value_or(std::string_view()), width);
    }
    first = false;
  }
  if (json) out << (first ? "]\n" : "\n]\n");
  const int status = finish_output(out, kExitFine);
  if (table.read_failed() || (store != nullptr && store->read_failed()))
    return fail(shown(table_path) + ": read error");
  return status;
}

}  // namespace

int run_list(const CommonOptions& common, const std::string& application, bool json) {
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  std::optional<OpenLibrary> lib = open_library(application, common.library);
  if (!lib) return kExitUsage;
  if (!output_clear(std::nullopt, library_inputs(lib->paths))) return kExitUsage;
  return list_records(*lib->table, lib->store.get(), *decoder, json, lib->paths.table);
}

int run_list_table(const CommonOptions& common, const std::string& table_path, bool json) {
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  std::unique_ptr<HelpTable> table = open_help_table(table_path);
  if (!table) return kExitUsage;
  Inputs inputs;
  inputs.add_read(table_path, "the help table being read");
  if (!output_clear(std::nullopt, inputs)) return kExitUsage;
  return list_records(*table, nullptr, *decoder, json, table_path);
}

}  // namespace tool
