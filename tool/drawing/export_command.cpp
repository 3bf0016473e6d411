// export_command.cpp - `tavrelh export --html APP`: one page of every window.
// Two passes over the table: the first runs the checks (in table order, as
// `check` does) and gathers the contents, the second draws the windows.
#include <algorithm>
#include <map>

#include "tool/check/checks.h"
#include "tool/cli/commands.h"
#include "tool/drawing/html_page.h"
#include "tool/cli/output.h"
#include "tool/cli/output_file.h"
#include "tool/reading/record_view.h"
#include "tool/reading/text_store.h"

namespace tool {

namespace {

struct Entry {
  std::uint64_t order;  // by key: Viewset, Window, Field; cells that are no number last
  std::uint32_t record;
  std::string key;
  std::string first_line;
};

struct Gathered {
  std::vector<Entry> contents;
  std::map<std::uint32_t, std::vector<std::string>> findings;  // by record; 0 for the library
};

std::uint64_t key_order(const HelpRecord& r) {
  const std::optional<std::uint64_t> key = packed_key(r.value[kViewset], r.value[kWindow], r.value[kField]);
  return key ? *key : UINT64_MAX;
}

Gathered gather(OpenLibrary& lib, TextDecoder& decoder) {
  Gathered g;
  LibraryChecker checker(lib, decoder, [&](const LibraryFinding& f) {
    g.findings[f.record].push_back(f.record == 0 ? format_finding(f) : f.message);
  });
  checker.check_table();
  HelpRecord r;
  while (lib.table->next(r)) {
    checker.check_record(r);
    const std::vector<std::string_view> lines = text_lines(record_text(r, *lib.store));
    g.contents.push_back(Entry{key_order(r), r.number, r.key(), lines.empty() ? "" : decoder.line(lines.front())});
  }
  checker.finish();
  std::stable_sort(g.contents.begin(), g.contents.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  return g;
}

std::string contents_html(const Gathered& g) {
  std::string out = "<nav>\n<h2>Contents</h2>\n<ol>\n";
  for (const Entry& e : g.contents) {
    out += "<li><a href=\"#r" + std::to_string(e.record) + "\">" + html_escape(e.key) + "</a> " +
           html_escape(e.first_line) + "</li>\n";
  }
  return out + "</ol>\n</nav>\n";
}

std::string findings_html(const std::vector<std::string>* findings) {
  if (findings == nullptr) return "<p class=\"clean\">No findings.</p>\n";
  std::string out = "<ul class=\"findings\">\n";
  for (const std::string& f : *findings) out += "<li>" + html_escape(f) + "</li>\n";
  return out + "</ul>\n";
}

std::string record_html(const HelpRecord& r, std::string_view text, TextDecoder& decoder,
                        const std::vector<std::string>* findings) {
  std::string out = "<section class=\"record\" id=\"r" + std::to_string(r.number) + "\">\n<h2>Record " +
                    std::to_string(r.number) + " &middot; key " + html_escape(r.key()) + " &middot; window " +
                    html_escape(r.window()) + "</h2>\n<div class=\"pair\">\n";
  const std::optional<Window> window = record_window(r);
  const Screen screen = window ? draw_window(*window, screen_lines(text, decoder), FrameStyle::kBox) : Screen{};
  out += html_screen(screen, r.number);
  out += findings_html(findings);
  return out + "</div>\n</section>\n";
}

}  // namespace

int run_export_html(const CommonOptions& common, const std::string& application,
                    const std::optional<std::string>& out) {
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  std::optional<OpenLibrary> lib = open_library(application, common.library);
  if (!lib) return kExitUsage;
  const Gathered g = gather(*lib, *decoder);
  if (lib->table->read_failed() || lib->store->read_failed()) return fail(shown(lib->paths.table) + ": read error");
  ResultFile result(out);
  if (!result.ok()) return kExitUsage;

  const std::string table = shown(lib->paths.table);
  result.write(html_head("Help library " + application));
  result.write("<h1>Help library " + html_escape(application) + "</h1>\n<p>" + std::to_string(g.contents.size()) +
               " records from " + html_escape(table) + ", texts in code page " +
               html_escape(code_page_name(decoder->code_page())) + ".</p>\n");
  if (const auto it = g.findings.find(0); it != g.findings.end()) result.write(findings_html(&it->second));
  result.write(contents_html(g));

  std::optional<OpenLibrary> again = open_library(application, common.library);
  if (!again) return kExitUsage;
  HelpRecord r;
  while (again->table->next(r)) {
    const auto it = g.findings.find(r.number);
    result.write(record_html(r, record_text(r, *again->store), *decoder, it == g.findings.end() ? nullptr : &it->second));
  }
  result.write(html_tail());
  return result.finish() ? kExitFine : kExitUsage;
}

}  // namespace tool
