// export_command.cpp - `tavrelh export --html APP`: every window and its
// findings, as one page (standard output, or -o FILE.html) or as a site
// (-o DIR): index.html with a search over keys and texts, and pages of at
// most kSitePageRecords records in table order with previous, next and
// contents links. Two passes over the table: the first runs the checks (in
// table order, as `check` does) and gathers the contents, the second draws
// the windows.
#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/file.h"
#include "platform/path.h"
#include "tool/check/checks.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/cli/output_file.h"
#include "tool/drawing/html_page.h"
#include "tool/reading/record_set.h"
#include "tool/reading/record_view.h"
#include "tool/reading/text_store.h"

namespace tool {

namespace {

// A page holds at most this many records: a browser lays out a page of them
// in well under a second.
constexpr std::uint32_t kSitePageRecords = 500;
constexpr std::size_t kOnePageRecords = 5000;

struct Entry {
  std::uint64_t order;  // by key: Viewset, Window, Field; cells that are no number last
  std::uint32_t record;
  std::string key;
  std::string first_line;
  bool deleted;
};

struct Gathered {
  std::vector<Entry> contents;  // by key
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
    g.contents.push_back(
        Entry{key_order(r), r.number, r.key(), lines.empty() ? "" : decoder.line(lines.front()), r.deleted});
  }
  checker.finish();
  std::stable_sort(g.contents.begin(), g.contents.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  return g;
}

std::string page_file(std::uint32_t page) {
  std::string n = std::to_string(page);
  return "page-" + std::string(n.size() < 4 ? 4 - n.size() : 0, '0') + n + ".html";
}

std::uint32_t page_of(std::uint32_t record) { return (record - 1) / kSitePageRecords + 1; }

// The contents list of the entries for which `wanted` holds; `link_page`
// prefixes each link with the record's page file.
template <typename Wanted>
std::string contents_html(const Gathered& g, bool link_page, Wanted wanted) {
  std::string out = "<nav>\n<h2>Contents</h2>\n<ol>\n";
  for (const Entry& e : g.contents) {
    if (!wanted(e)) continue;
    out += "<li><a href=\"" + (link_page ? page_file(page_of(e.record)) : std::string()) + "#r" +
           std::to_string(e.record) + "\">" + html_escape(e.key) + "</a> " + (e.deleted ? "(deleted) " : "") +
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
  std::string out = std::string("<section class=\"record") + (r.deleted ? " deleted" : "") + "\" id=\"r" +
                    std::to_string(r.number) + "\">\n<h2>Record " + std::to_string(r.number) + " &middot; key " +
                    html_escape(r.key()) + " &middot; window " + html_escape(r.window()) +
                    (r.deleted ? " &middot; deleted" : "") + "</h2>\n<div class=\"pair\">\n";
  const std::optional<Window> window = record_window(r);
  out += html_screen(window ? &*window : nullptr, screen_lines(text, decoder), r.number);
  out += findings_html(findings);
  return out + "</div>\n</section>\n";
}

std::string summary_html(const std::string& application, const Gathered& g, const OpenLibrary& lib,
                         const TextDecoder& decoder) {
  std::string out = "<h1>Help library " + html_escape(application) + "</h1>\n<p>" +
                    std::to_string(g.contents.size()) + " records from " + html_escape(shown(lib.paths.table)) +
                    ", texts in code page " + html_escape(code_page_name(decoder.code_page())) + ".</p>\n";
  if (const auto it = g.findings.find(0); it != g.findings.end()) out += findings_html(&it->second);
  return out;
}

const std::vector<std::string>* findings_of(const Gathered& g, std::uint32_t record) {
  const auto it = g.findings.find(record);
  return it == g.findings.end() ? nullptr : &it->second;
}

int write_one_page(const std::string& application, const Gathered& g, OpenLibrary& lib, TextDecoder& decoder,
                   const std::optional<std::string>& out) {
  ResultFile result(out, library_inputs(lib.paths));
  if (!result.ok()) return kExitUsage;
  result.write(html_head("Help library " + application));
  result.write(summary_html(application, g, lib, decoder));
  result.write(contents_html(g, false, [](const Entry&) { return true; }));
  HelpRecord r;
  while (lib.table->next(r)) result.write(record_html(r, record_text(r, *lib.store), decoder, findings_of(g, r.number)));
  result.write(html_tail());
  return result.finish() ? kExitFine : kExitUsage;
}

std::string page_links(std::uint32_t page, std::uint32_t pages) {
  std::string out = "<p class=\"links\">";
  if (page > 1) out += "<a rel=\"prev\" href=\"" + page_file(page - 1) + "\">previous</a>";
  out += "<a href=\"index.html\">contents</a>";
  if (page < pages) out += "<a rel=\"next\" href=\"" + page_file(page + 1) + "\">next</a>";
  return out + "page " + std::to_string(page) + " of " + std::to_string(pages) + "</p>\n";
}

// The index page: the summary, the search, the pages with the keys of the
// records they hold, and for a library of at most kOnePageRecords records
// the contents by key.
std::string index_html(const std::string& application, const Gathered& g, const OpenLibrary& lib,
                       const TextDecoder& decoder, std::uint32_t pages) {
  std::string out = html_head("Help library " + application) + summary_html(application, g, lib, decoder) +
                    html_search("search-index.js");
  std::vector<std::pair<std::string, std::string>> keys(pages);  // lowest and highest key of each page
  for (const Entry& e : g.contents) {  // by key: the first of a page is its lowest
    auto& [low, high] = keys[page_of(e.record) - 1];
    if (low.empty()) low = e.key;
    high = e.key;
  }
  out += "<h2>Pages</h2>\n<table class=\"pages\">\n<tr><th>page</th><th>records</th><th>keys</th></tr>\n";
  const std::uint32_t total = static_cast<std::uint32_t>(g.contents.size());
  for (std::uint32_t p = 1; p <= pages; ++p) {
    const std::uint32_t first = (p - 1) * kSitePageRecords + 1;
    const std::uint32_t last = std::min(total, p * kSitePageRecords);
    out += "<tr><td><a href=\"" + page_file(p) + "\">" + std::to_string(p) + "</a></td><td>" + std::to_string(first) +
           "&ndash;" + std::to_string(last) + "</td><td class=\"mono\">" + html_escape(keys[p - 1].first) +
           " &hellip; " + html_escape(keys[p - 1].second) + "</td></tr>\n";
  }
  out += "</table>\n";
  // The contents by key too, where they stay short enough for the page to
  // open at once; a larger library has them page by page.
  if (g.contents.size() <= kOnePageRecords) out += contents_html(g, true, [](const Entry&) { return true; });
  return out + html_tail();
}

// `dir` exists as a directory afterwards, or a message said why not.
bool make_directory(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path host(platform::to_host(dir));
  if (std::filesystem::is_directory(host, ec)) return true;
  if (std::filesystem::create_directory(host, ec)) return true;
  message(dir + ": cannot make the directory (" + (platform::names_missing_drive(dir) ? "no such drive" : ec.message()) + ")");
  return false;
}

std::string joined_path(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + platform::kHostSeparator + name;
}

int write_site(const std::string& application, const Gathered& g, OpenLibrary& lib, TextDecoder& decoder,
               const std::string& dir) {
  if (!make_directory(dir)) return kExitUsage;
  const std::uint32_t total = static_cast<std::uint32_t>(g.contents.size());
  const std::uint32_t pages = std::max<std::uint32_t>(1, (total + kSitePageRecords - 1) / kSitePageRecords);
  // Each file of the site is checked too: a link there may lead into the
  // library.
  const Inputs inputs = library_inputs(lib.paths);
  ResultFile search(joined_path(dir, "search-index.js"), inputs);
  if (!search.ok()) return kExitUsage;
  search.write("window.tavrelhIndex = [\n");
  HelpRecord r;
  for (std::uint32_t p = 1; p <= pages; ++p) {
    const std::uint32_t last = std::min(total, p * kSitePageRecords);
    ResultFile page(joined_path(dir, page_file(p)), inputs);
    if (!page.ok()) return kExitUsage;
    page.write(html_head("Help library " + application + ", page " + std::to_string(p)));
    page.write("<h1>Help library " + html_escape(application) + ", page " + std::to_string(p) + "</h1>\n");
    page.write(page_links(p, pages));
    page.write(contents_html(g, false, [p](const Entry& e) { return page_of(e.record) == p; }));
    while (r.number < last && lib.table->next(r)) {
      const std::string_view text = record_text(r, *lib.store);
      page.write(record_html(r, text, decoder, findings_of(g, r.number)));
      const nlohmann::json entry = {r.number, r.key(), page_file(p), decoder.text(text)};
      search.write((r.number > 1 ? ",\n" : "") + entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    page.write(page_links(p, pages));
    page.write(html_tail());
    if (!page.finish()) return kExitUsage;
  }
  search.write("\n];\n");
  if (!search.finish()) return kExitUsage;
  // The pages past the last of an earlier, longer export of this site go.
  for (std::uint32_t p = pages + 1;; ++p) {
    const std::string stale = joined_path(dir, page_file(p));
    std::error_code ec;
    if (!std::filesystem::exists(platform::to_host(stale), ec)) break;
    if (platform::erase_file(stale) != 0) return fail(stale + ": cannot be erased");
  }
  ResultFile index(joined_path(dir, "index.html"), inputs);
  if (!index.ok()) return kExitUsage;
  index.write(index_html(application, g, lib, decoder, pages));
  return index.finish() ? kExitFine : kExitUsage;
}

// A page file is named *.html or *.htm, or is there already and is no
// directory; any other -o names a directory.
bool names_a_page(const std::string& out) {
  std::error_code ec;
  const std::filesystem::path host(platform::to_host(out));
  if (std::filesystem::exists(host, ec) && !std::filesystem::is_directory(host, ec)) return true;
  return out == "-" || ends_in_any_case(out, ".html") || ends_in_any_case(out, ".htm");
}

}  // namespace

int run_export_html(const CommonOptions& common, const std::string& application,
                    const std::optional<std::string>& out) {
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  std::optional<OpenLibrary> lib = open_library(application, common.library);
  if (!lib) return kExitUsage;
  // Refused before the library is read through: a page or a site whose
  // files would land on the library's.
  if (!output_clear(out, library_inputs(lib->paths))) return kExitUsage;
  const Gathered g = gather(*lib, *decoder);
  if (lib->table->read_failed() || lib->store->read_failed()) return fail(shown(lib->paths.table) + ": read error");
  const bool site = out && !names_a_page(*out);
  if (!site && g.contents.size() > kOnePageRecords) {
    return fail(shown(lib->paths.table) + ": " + std::to_string(g.contents.size()) +
                " records are too many for one page (at most " + std::to_string(kOnePageRecords) +
                "): export a site of pages with -o DIR");
  }
  std::optional<OpenLibrary> again = open_library(application, common.library);
  if (!again) return kExitUsage;
  return site ? write_site(application, g, *again, *decoder, *out) : write_one_page(application, g, *again, *decoder, out);
}

}  // namespace tool
