// export_command.cpp - `tavrelh export --html APP`: every window and its
// findings, as one page (standard output, or -o FILE.html) or as a site
// (-o DIR): index.html with a search over keys and texts, and pages of at
// most kSitePageRecords records in table order with previous, next and
// contents links. One pass over the table: each record is checked (in
// table order, as `check` does) and drawn as it is read; a page is written
// once its records are there, its contents by key first; the index last.
// What is held is one page's records, and for the index each page's
// lowest and highest key (and the contents by key of a small library).
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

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

using namespace std::literals;

// A page holds at most this many records: a browser lays out a page of them
// in well under a second.
constexpr std::uint32_t kSitePageRecords = 500;
constexpr std::size_t kOnePageRecords = 5000;

std::uint64_t key_order(const HelpRecord& r) {
  const std::optional<std::uint64_t> key = packed_key(r.value[kViewset], r.value[kWindow], r.value[kField]);
  return key ? *key : UINT64_MAX;
}

std::string page_file(std::uint32_t page) {
  std::string n = std::to_string(page);
  return "page-" + std::string(n.size() < 4 ? 4 - n.size() : 0, '0') + n + ".html";
}

std::uint32_t page_of(std::uint32_t record) { return (record - 1) / kSitePageRecords + 1; }

// A contents list by key: each record's list item, from its link's target
// within the page on, drawn once into one buffer.
class Contents {
 public:
  void add(std::uint64_t order, std::uint32_t record, std::string_view key, bool deleted, std::string_view first_line) {
    Item item{order, record, text_.size(), 0, 0, 0};
    text_ << "#r"sv;
    text_.number(record);
    text_ << "\">"sv;
    item.key_at = text_.size();
    append_escaped(text_, key);
    item.key_len = text_.size() - item.key_at;
    text_ << "</a> "sv;
    if (deleted) text_ << "(deleted) "sv;
    append_escaped(text_, first_line);
    text_ << "</li>\n"sv;
    item.len = text_.size() - item.at;
    items_.push_back(item);
  }

  // By key (Viewset, Window, Field; keys that are no numbers last), the
  // records of one key in table order.
  void sort() {
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
  }

  // The list; `link_page` prefixes each link with the record's page file.
  void append_to(Html& out, bool link_page) const {
    out << "<nav>\n<h2>Contents</h2>\n<ol>\n"sv;
    for (const Item& item : items_) {
      out << "<li><a href=\""sv;
      if (link_page) out << page_file(page_of(item.record));
      out << text_.view().substr(item.at, item.len);
    }
    out << "</ol>\n</nav>\n"sv;
  }

  // The first and the last item's key, escaped ("" when there is none).
  std::string_view first_key() const { return items_.empty() ? "" : key_of(items_.front()); }
  std::string_view last_key() const { return items_.empty() ? "" : key_of(items_.back()); }

  std::size_t size() const { return items_.size(); }
  // Takes the items of `other`, after its own.
  void take(const Contents& other) {
    const std::size_t shift = text_.size();
    text_ << other.text_.view();
    for (Item item : other.items_) {
      item.at += shift;
      item.key_at += shift;
      items_.push_back(item);
    }
  }
  void clear() {
    text_.clear();
    items_.clear();
  }

 private:
  struct Item {
    std::uint64_t order;
    std::uint32_t record;
    std::size_t at;  // in text_
    std::size_t len;
    std::size_t key_at;
    std::size_t key_len;
  };
  std::string_view key_of(const Item& item) const { return text_.view().substr(item.key_at, item.key_len); }

  Html text_;
  std::vector<Item> items_;
};

void append_findings(Html& out, const std::vector<std::string>& findings) {
  if (findings.empty()) {
    out << "<p class=\"clean\">No findings.</p>\n"sv;
    return;
  }
  out << "<ul class=\"findings\">\n"sv;
  for (const std::string& f : findings) {
    out << "<li>"sv;
    append_escaped(out, f);
    out << "</li>\n"sv;
  }
  out << "</ul>\n"sv;
}

// One record as a page draws it, and its entry in the contents.
class RecordDrawer {
 public:
  explicit RecordDrawer(TextDecoder& decoder) : decoder_(decoder) {}

  // Draws the record onto `out`, and adds it to `contents`; its key.
  std::string draw(Html& out, Contents& contents, const HelpRecord& r, std::string_view text,
                   const std::vector<std::string>& findings) {
    lines_.clear();
    for_each_text_line(text, [&](std::string_view line) { lines_.push_back(decoder_.line(line)); });
    std::string key = r.key();
    out << "<section class=\"record"sv;
    if (r.deleted) out << " deleted"sv;
    out << "\" id=\"r"sv;
    out.number(r.number);
    out << "\">\n<h2>Record "sv;
    out.number(r.number);
    out << " &middot; key "sv;
    append_escaped(out, key);
    out << " &middot; window "sv;
    append_escaped(out, r.window());
    if (r.deleted) out << " &middot; deleted"sv;
    out << "</h2>\n<div class=\"pair\">\n"sv;
    const std::optional<Window> window = record_window(r);
    append_screen(out, window ? &*window : nullptr, lines_, r.number);
    append_findings(out, findings);
    out << "</div>\n</section>\n"sv;
    contents.add(key_order(r), r.number, key, r.deleted, lines_.empty() ? std::string_view() : lines_.front());
    return key;
  }

 private:
  TextDecoder& decoder_;
  std::vector<std::string> lines_;
};

// Reads the table from its first record, checking and drawing each: calls
// `each(record, text, its findings)`, which says whether to go on; the
// findings about the library as a whole go to `general`. False when a file
// could not be read.
template <typename Each>
bool each_record(OpenLibrary& lib, TextDecoder& decoder, std::vector<std::string>& general, Each&& each) {
  std::vector<std::string> findings;
  LibraryChecker checker(lib, decoder, [&](const LibraryFinding& f) {
    if (f.record == 0) {
      general.push_back(format_finding(f));
    } else {
      findings.push_back(f.message);
    }
  });
  checker.check_table();
  HelpRecord r;
  while (lib.table->next(r)) {
    findings.clear();
    checker.check_record(r);
    if (!each(r, record_text(r, *lib.store), findings)) return true;
  }
  if (lib.table->read_failed() || lib.store->read_failed()) return false;
  checker.finish();
  return true;
}

struct Summary {
  const std::string& application;
  const OpenLibrary& lib;
  const TextDecoder& decoder;
  std::size_t records;
  const std::vector<std::string>& general;
};

void append_summary(Html& out, const Summary& s) {
  out << "<h1>Help library "sv;
  append_escaped(out, s.application);
  out << "</h1>\n<p>"sv;
  out.number(static_cast<long long>(s.records));
  out << " records from "sv;
  append_escaped(out, shown(s.lib.paths.table));
  out << ", texts in code page "sv;
  append_escaped(out, code_page_name(s.decoder.code_page()));
  out << ".</p>\n"sv;
  if (!s.general.empty()) append_findings(out, s.general);
}

int write_one_page(const std::string& application, OpenLibrary& lib, TextDecoder& decoder,
                   const std::optional<std::string>& out) {
  // A page of at most kOnePageRecords records is drawn whole before it is
  // written: its contents and its summary come first.
  Html records;
  Contents contents;
  std::vector<std::string> general;
  RecordDrawer drawer(decoder);
  const bool read = each_record(
      lib, decoder, general, [&](const HelpRecord& r, std::string_view text, const std::vector<std::string>& findings) {
        drawer.draw(records, contents, r, text, findings);
        return true;
      });
  if (!read) return fail(shown(lib.paths.table) + ": read error");
  contents.sort();
  ResultFile result(out, library_inputs(lib.paths));
  if (!result.ok()) return kExitUsage;
  Html page;
  page << html_head("Help library " + application);
  append_summary(page, Summary{application, lib, decoder, contents.size(), general});
  contents.append_to(page, false);
  result.write(page.view());
  result.write(records.view());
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

// `dir` exists as a directory afterwards, or a message said why not.
bool make_directory(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path host(platform::to_host(dir));
  if (std::filesystem::is_directory(host, ec)) return true;
  if (std::filesystem::create_directory(host, ec)) return true;
  message(dir + ": cannot make the directory (" +
          (platform::names_missing_drive(dir) ? "no such drive" : ec.message()) + ")");
  return false;
}

std::string joined_path(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + platform::kHostSeparator + name;
}

// A name the site's files take (in any case): index.html, search-index.js,
// page-NNNN.html.
bool is_site_file(std::string_view name) {
  const std::string lower = ascii_lowered(std::string(name));
  if (lower == "index.html" || lower == "search-index.js") return true;
  constexpr std::string_view kPage = "page-";
  constexpr std::string_view kHtml = ".html";
  if (lower.size() <= kPage.size() + kHtml.size() || lower.compare(0, kPage.size(), kPage) != 0 ||
      !ends_in_any_case(lower, kHtml)) {
    return false;
  }
  const std::string_view digits =
      std::string_view(lower).substr(kPage.size(), lower.size() - kPage.size() - kHtml.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the site's directory holds, from one listing: a file of the site
// whose name (in any case) is not there is made with no lookup, since
// nothing can stand in its way; the leftovers of earlier runs are removed
// for all of them at once.
class SiteDirectory {
 public:
  explicit SiteDirectory(const std::string& dir) : dir_(dir), host_(platform::resolve(dir)) {
    if (host_.empty() || (host_.back() != '/' && host_.back() != platform::kHostSeparator)) {
      host_ += platform::kHostSeparator;
    }
    platform::remove_leftovers_in(host_, is_site_file);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(host_, ec), end; !ec && it != end; it.increment(ec)) {
      names_.insert(ascii_lowered(it->path().filename().string()));
    }
    listed_ = !ec;
  }

  // The site's file `name` (lower case), to be written.
  ResultFile file(const std::string& name, const Inputs& inputs) const {
    if (listed_ && names_.count(name) == 0)
      return ResultFile(joined_path(dir_, name), host_ + name, ResultFile::Sync::kNone);
    return ResultFile(joined_path(dir_, name), inputs, ResultFile::Sync::kNone);
  }

 private:
  std::string dir_;
  std::string host_;                       // with a separator at its end
  std::unordered_set<std::string> names_;  // in lower case
  bool listed_ = false;
};

// The site, written as the table is read: a page once its records are all
// drawn, the search index record by record, the index page last. Each
// file is put in place whole once complete; none is synced (the site is no
// part of the library: a power cut may cost it, never the library).
class SiteWriter {
 public:
  SiteWriter(const std::string& application, const std::string& dir, OpenLibrary& lib, TextDecoder& decoder,
             std::uint32_t total)
      : application_(application),
        dir_(dir),
        lib_(lib),
        inputs_(library_inputs(lib.paths)),
        decoder_(decoder),
        drawer_(decoder),
        total_(total),
        pages_(std::max<std::uint32_t>(1, (total + kSitePageRecords - 1) / kSitePageRecords)),
        directory_(dir),
        search_(directory_.file("search-index.js", inputs_)) {}

  int write() {
    if (!search_.ok()) return kExitUsage;
    search_.write("window.tavrelhIndex = [\n");
    std::vector<std::string> general;
    bool written = true;
    const bool read =
        each_record(lib_, decoder_, general,
                    [&](const HelpRecord& r, std::string_view text, const std::vector<std::string>& findings) {
                      written = add(r, text, findings);
                      return written;
                    });
    if (!written) return kExitUsage;
    // A table that ends before the records its header counts (cut short
    // while it was read) is a failed read too.
    if (!read || records_ != total_) return fail(shown(lib_.paths.table) + ": read error");
    if (records_ == 0 && !write_page()) return kExitUsage;
    search_.write("\n];\n");
    if (!search_.finish()) return kExitUsage;
    // The pages past the last of an earlier, longer export of this site go.
    for (std::uint32_t p = pages_ + 1;; ++p) {
      const std::string stale = joined_path(dir_, page_file(p));
      std::error_code ec;
      if (!std::filesystem::exists(platform::to_host(stale), ec)) break;
      if (platform::erase_file(stale) != 0) return fail(stale + ": cannot be erased");
    }
    return write_index(general) ? kExitFine : kExitUsage;
  }

 private:
  // One record onto the page being drawn and into the search index; the
  // page is written once its last record is there.
  bool add(const HelpRecord& r, std::string_view text, const std::vector<std::string>& findings) {
    ++records_;
    if (page_name_.empty()) page_name_ = page_file(page_);
    const std::string key = drawer_.draw(records_html_, entries_, r, text, findings);
    search_lines_ << (r.number > 1 ? ",\n["sv : "["sv);
    search_lines_.number(r.number);
    search_lines_ << ',';
    append_json_string(search_lines_, key);
    search_lines_ << ",\""sv;
    search_lines_ << page_name_;
    search_lines_ << "\","sv;
    append_json_string(search_lines_, decoder_.text(text));
    search_lines_ << ']';
    const bool last_of_page = r.number % kSitePageRecords == 0 || records_ == total_;
    return !last_of_page || write_page();
  }

  // The page whose records are drawn: its contents by key, then them.
  bool write_page() {
    const std::uint32_t p = page_++;
    entries_.sort();
    // The page's lowest and highest key, for the index.
    keys_.emplace_back(entries_.first_key(), entries_.last_key());
    ResultFile file = directory_.file(page_file(p), inputs_);
    if (!file.ok()) return false;
    Html head;
    head << html_head("Help library " + application_ + ", page " + std::to_string(p)) << "<h1>Help library "sv;
    append_escaped(head, application_);
    head << ", page "sv;
    head.number(p);
    head << "</h1>\n"sv << page_links(p, pages_);
    entries_.append_to(head, false);
    file.write(head.view());
    file.write(records_html_.view());
    search_.write(search_lines_.view());
    search_lines_.clear();
    file.write(page_links(p, pages_));
    file.write(html_tail());
    // A small library's contents by key go on the index page too.
    if (total_ <= kOnePageRecords) contents_.take(entries_);
    entries_.clear();
    records_html_.clear();
    page_name_.clear();
    return file.finish();
  }

  // The index page: the summary, the search, the pages with the keys of the
  // records they hold, and for a library of at most kOnePageRecords records
  // the contents by key.
  bool write_index(const std::vector<std::string>& general) {
    ResultFile index = directory_.file("index.html", inputs_);
    if (!index.ok()) return false;
    Html out;
    out << html_head("Help library " + application_);
    append_summary(out, Summary{application_, lib_, decoder_, records_, general});
    out << html_search("search-index.js");
    out << "<h2>Pages</h2>\n<table class=\"pages\">\n<tr><th>page</th><th>records</th><th>keys</th></tr>\n"sv;
    for (std::uint32_t p = 1; p <= pages_; ++p) {
      const std::uint32_t first = (p - 1) * kSitePageRecords + 1;
      const std::uint32_t last = std::min(records_, p * kSitePageRecords);
      out << "<tr><td><a href=\"" + page_file(p) + "\">" + std::to_string(p) + "</a></td><td>" + std::to_string(first) +
                 "&ndash;" + std::to_string(last) + "</td><td class=\"mono\">";
      out << keys_[p - 1].first;
      out << " &hellip; "sv;
      out << keys_[p - 1].second;
      out << "</td></tr>\n"sv;
    }
    out << "</table>\n"sv;
    // The contents by key too, where they stay short enough for the page to
    // open at once; a larger library has them page by page.
    if (records_ <= kOnePageRecords) {
      contents_.sort();
      contents_.append_to(out, true);
    }
    out << html_tail();
    index.write(out.view());
    return index.finish();
  }

  const std::string& application_;
  const std::string& dir_;
  OpenLibrary& lib_;
  const Inputs inputs_;
  TextDecoder& decoder_;
  RecordDrawer drawer_;
  const std::uint32_t total_;  // the records the table holds
  const std::uint32_t pages_;
  const SiteDirectory directory_;
  ResultFile search_;
  std::uint32_t records_ = 0;  // read so far
  std::uint32_t page_ = 1;     // the page being drawn
  Contents entries_;           // its records' contents
  Html records_html_;          // and the records drawn
  std::string page_name_;      // its file's, once it has a record
  Html search_lines_;          // the search index's lines of the page's records
  // The lowest and the highest key of each page written, escaped.
  std::vector<std::pair<std::string, std::string>> keys_;
  Contents contents_;  // every record's, for a small library's index
};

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
  const TableInfo& info = lib->table->info();
  const std::uint32_t total = std::min(info.header_records, info.file_records);
  const bool site = out && !names_a_page(*out);
  if (!site && total > kOnePageRecords) {
    return fail(shown(lib->paths.table) + ": " + std::to_string(total) +
                " records are too many for one page (at most " + std::to_string(kOnePageRecords) +
                "): export a site of pages with -o DIR");
  }
  if (!site) return write_one_page(application, *lib, *decoder, out);
  if (!make_directory(*out)) return kExitUsage;
  return SiteWriter(application, *out, *lib, *decoder, total).write();
}

}  // namespace tool
