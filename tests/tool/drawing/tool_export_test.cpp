// tool_export_test.cpp - `tavrelh export --html`: one self-contained page,
// or a site of pages with an index and its search; in headless Chromium each
// window's frame corners land on the cells that the help table gives, and a
// site of 100,000 records opens at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;

constexpr const char* kChromium = "/usr/bin/chromium";

// Appended to a copy of the page: for each screen, the cells under the top
// left and the bottom right corner of its window as laid out (found from
// points just inside them, in the screen's 80 x 25 grid), and the cell of
// the text's first character.
constexpr const char* kMeasure = R"(<script>
const out = [];
for (const s of document.querySelectorAll('.screen')) {
  const box = s.getBoundingClientRect();
  const cw = box.width / 80, rh = box.height / 25;
  const cell = (x, y) => [Math.floor((y - box.top) / rh), Math.floor((x - box.left) / cw)];
  const win = s.querySelector('.win'), text = s.querySelector('.text');
  const w = win ? win.getBoundingClientRect() : null, t = text ? text.getBoundingClientRect() : null;
  out.push({record: Number(s.dataset.record),
            top_left: w ? cell(w.left + 1, w.top + 1) : null,
            bottom_right: w ? cell(w.right - 1, w.bottom - 1) : null,
            text: t ? cell(t.left + 1, t.top + 1) : null});
}
const pre = document.createElement('pre');
pre.id = 'measured';
pre.textContent = JSON.stringify(out);
document.body.appendChild(pre);
</script>)";

// Appended to a copy of a page: the milliseconds from the start of the
// page's load until it is laid out, once it has loaded.
constexpr const char* kOpenTime = R"(<script>
window.addEventListener('load', () => {
  document.body.offsetHeight;
  const pre = document.createElement('pre');
  pre.id = 'opened';
  pre.textContent = String(Math.round(performance.now()));
  document.body.appendChild(pre);
});
</script>)";

// The text of the element `<TAG id="ID">` in a dumped DOM; "" when none.
std::string element_text(const std::string& dom, const std::string& tag, const std::string& id) {
  const std::string open = "<" + tag + " id=\"" + id + "\">";
  const std::size_t at = dom.find(open);
  if (at == std::string::npos) return "";
  const std::size_t from = at + open.size();
  return dom.substr(from, dom.find("</" + tag + ">", from) - from);
}

// A help source of n records with distinct keys, windows of several sizes
// and places, and two text lines each.
std::string many_records(long n) {
  std::string source;
  for (long i = 0; i < n; ++i) {
    const std::string key =
        std::to_string(i / 10000 + 1) + "," + std::to_string(i / 100 % 100 + 1) + "," + std::to_string(i % 100 + 1);
    source += key + " Field " + std::to_string(i) + "\r\n" + std::to_string(i % 15) + "," + std::to_string(i % 30) +
              "," + std::to_string(4 + i % 5) + "," + std::to_string(30 + i % 20) + "\r\nHelp for field " + key +
              ",\r\nrecord number " + std::to_string(i + 1) + ".\r\n\x01\r\n";
  }
  return source;
}

class Export : public ToolTest {
 protected:
  RunResult chromium(std::vector<std::string> args) const {
    std::vector<std::string> all = {"--headless",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--user-data-dir=" + dir_.at("profile")};
    if (::geteuid() == 0) all.push_back("--no-sandbox");  // Chromium refuses root otherwise
    all.insert(all.end(), args.begin(), args.end());
    testing_support::RunOptions options;
    options.cwd = dir_.at("run");
    options.timeout_seconds = 120;
    return testing_support::run(kChromium, "chromium", all, options);
  }

  void build_example_with_a_clipped_window() {
    std::string source = example_with_cut_texts();
    source += "9,9,9 Clipped\r\n20,70,9,20\r\nOff the screen's corner\r\n\x01\r\n";
    build("SHOP", source);
  }
};

TEST_F(Export, SelfContainedPageWithContentsByKeyAndFindings) {
  build_example_with_a_clipped_window();
  const RunResult r = tavrelh({"export", "--html", "SHOP", "-o", "page.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read("page.html");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos);
  EXPECT_EQ(page.find("https://"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);
  // The contents by key, and each record's findings beside its window.
  const std::size_t first = page.find("<a href=\"#r1\">1,1,0</a>");
  const std::size_t last = page.find("<a href=\"#r9\">9,9,9</a>");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_NE(page.find("<li>window 20,70-28,89 does not fit the 80 x 25 screen"), std::string::npos);
  EXPECT_NE(page.find("<li>text has 4 lines, the window's inside 3 rows</li>"), std::string::npos);
  // Without -o, the page goes to standard output.
  EXPECT_EQ(tavrelh({"export", "--html", "SHOP"}).out, page);
  EXPECT_EQ(tavrelh({"export", "SHOP"}).status, 2);  // --html is the format and must be named
}

TEST_F(Export, CornersLandOnTheTablesCellsInChromium) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
  build_example_with_a_clipped_window();
  ASSERT_EQ(tavrelh({"export", "--html", "SHOP", "-o", "page.html"}).status, 0);
  std::string page = read("page.html");
  page.replace(page.rfind("</body>"), 7, std::string(kMeasure) + "</body>");
  write("measure.html", page);
  const RunResult dom = chromium({"--dump-dom", "file://" + dir_.at("run/measure.html")});
  ASSERT_EQ(dom.status, 0) << dom.err;
  const std::size_t at = dom.out.find("<pre id=\"measured\">");
  ASSERT_NE(at, std::string::npos) << dom.out.substr(0, 2000);
  const std::size_t from = at + std::string("<pre id=\"measured\">").size();
  const nlohmann::json measured = nlohmann::json::parse(dom.out.substr(from, dom.out.find("</pre>", from) - from));

  // What the table gives, through list --json.
  const nlohmann::json records = nlohmann::json::parse(tavrelh({"list", "--json", "SHOP"}).out);
  ASSERT_EQ(measured.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const nlohmann::json& rec = records[i];
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(measured[i]["record"], rec["record"]);
    EXPECT_EQ(measured[i]["top_left"], nlohmann::json::array({rec["LeftUpRow"], rec["LeftUpCol"]}));
    EXPECT_EQ(measured[i]["bottom_right"], nlohmann::json::array({rec["RightDnRow"], rec["RightDnCol"]}));
    if (rec["HelpTextL"] != 0) {
      EXPECT_EQ(measured[i]["text"],
                nlohmann::json::array({rec["LeftUpRow"].get<int>() + 1, rec["LeftUpCol"].get<int>() + 1}));
    }
  }
  // The worked example's window among them: 5,10 to 8,39.
  EXPECT_EQ(measured[1]["top_left"], nlohmann::json::array({5, 10}));
  EXPECT_EQ(measured[1]["bottom_right"], nlohmann::json::array({8, 39}));

  // A picture of the page, as the README shows it.
  const RunResult shot = chromium(
      {"--window-size=1100,800", "--screenshot=" + dir_.at("run/shot.png"), "file://" + dir_.at("run/page.html")});
  ASSERT_EQ(shot.status, 0) << shot.err;
  EXPECT_EQ(read("shot.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(Export, TextTheFrameCutsOffStandsGreyedOutsideIt) {
  // 3,1,1: "Counted at the last stocktaking." in an inside of 28 columns;
  // 1,2,3: four lines in an inside of three rows.
  build("SHOP", example_with_cut_texts());
  ASSERT_EQ(tavrelh({"export", "--html", "SHOP", "-o", "page.html"}).status, 0);
  const std::string page = read("page.html");
  EXPECT_NE(page.find(">Counted at the last stocktak <span class=\"cut\">ing.</span></pre>"), std::string::npos);
  EXPECT_NE(page.find("in whole pounds.\n\n\n<span class=\"cut\">Leave it 0 for cash customers.</span></pre>"),
            std::string::npos);
}

TEST_F(Export, DeletedRecordsGreyed) {
  dir_.make_dir("run/L");
  write("L/helptext.dbf", help_table_bytes({record_of(kRecord1), record_of(kRecord2, '*')}));
  write("L/helptext.txt", kExampleStore);
  const RunResult r = tavrelh({"export", "--html", "L"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<section class=\"record\" id=\"r1\">"), std::string::npos);
  EXPECT_NE(r.out.find("<section class=\"record deleted\" id=\"r2\">"), std::string::npos);
  EXPECT_NE(r.out.find("window 12,20-14,59 &middot; deleted</h2>"), std::string::npos);
  EXPECT_NE(r.out.find("</a> (deleted) Full name.</li>"), std::string::npos);
}

TEST_F(Export, SiteOfPagesWithLinksAndASearchIndex) {
  build("MANY", many_records(1200));
  const RunResult r = tavrelh({"export", "--html", "MANY", "-o", "site"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string index = read("site/index.html");
  for (const char* page : {"page-0001.html", "page-0002.html", "page-0003.html"}) {
    EXPECT_NE(index.find(std::string("<a href=\"") + page + "\">"), std::string::npos) << page;
  }
  EXPECT_FALSE(dir_.exists("run/site/page-0004.html"));
  EXPECT_NE(index.find("<td>1001&ndash;1200</td>"), std::string::npos);
  // The contents by key, each key linked to its page.
  EXPECT_NE(index.find("<li><a href=\"page-0003.html#r1101\">1,12,1</a> Help for field 1,12,1,</li>"),
            std::string::npos);
  // Page 2: records 501 to 1000, its own contents, and its links.
  const std::string page2 = read("site/page-0002.html");
  EXPECT_NE(page2.find("id=\"r501\""), std::string::npos);
  EXPECT_NE(page2.find("id=\"r1000\""), std::string::npos);
  EXPECT_EQ(page2.find("id=\"r500\""), std::string::npos);
  EXPECT_EQ(page2.find("id=\"r1001\""), std::string::npos);
  EXPECT_NE(page2.find("<a href=\"#r501\">1,6,1</a>"), std::string::npos);
  EXPECT_NE(page2.find("<a rel=\"prev\" href=\"page-0001.html\">"), std::string::npos);
  EXPECT_NE(page2.find("<a rel=\"next\" href=\"page-0003.html\">"), std::string::npos);
  EXPECT_NE(page2.find("<a href=\"index.html\">contents</a>"), std::string::npos);
  EXPECT_EQ(read("site/page-0001.html").find("rel=\"prev\""), std::string::npos);
  EXPECT_EQ(read("site/page-0003.html").find("rel=\"next\""), std::string::npos);
  // The search index: a record a line, each with its page and text.
  const std::string search = read("site/search-index.js");
  const std::string prefix = "window.tavrelhIndex = ";
  ASSERT_EQ(search.substr(0, prefix.size()), prefix);
  const nlohmann::json entries = nlohmann::json::parse(search.substr(prefix.size(), search.rfind(';') - prefix.size()));
  ASSERT_EQ(entries.size(), 1200u);
  EXPECT_EQ(entries[1100], nlohmann::json::parse(R"([1101, "1,12,1", "page-0003.html",
                                                      "Help for field 1,12,1,\nrecord number 1101."])"));
  // Exported again over the site, it is written anew; pages that a shorter
  // library no longer has go.
  EXPECT_EQ(tavrelh({"export", "--html", "MANY", "-o", "site"}).status, 0);
  EXPECT_EQ(read("site/index.html"), index);
  build("MANY", many_records(600));
  EXPECT_EQ(tavrelh({"export", "--html", "MANY", "-o", "site"}).status, 0);
  EXPECT_TRUE(dir_.exists("run/site/page-0002.html"));
  EXPECT_FALSE(dir_.exists("run/site/page-0003.html"));
}

// What stands in a site's directory before an export: the temporaries that
// ended runs left for the site's files go, those of other files stay; a
// file of the site's names in another case is written under its own name,
// as every -o is.
TEST_F(Export, ASitesDirectoryIsLookedAtOnceForItsFiles) {
  build("MANY", many_records(600));
  dir_.make_dir("run/site");
  const std::string ended = ".page-0002.html.999999999-0.tmp";  // no such process
  const std::vector<std::string> kept = {".notes.txt.999999999-0.tmp", "notes.txt"};
  for (const std::string& name : {ended, kept[0], kept[1], std::string("INDEX.HTML")}) write("site/" + name, "x");
  ASSERT_EQ(tavrelh({"export", "--html", "MANY", "-o", "site"}).status, 0);
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(dir_.at("run/site"))) names.push_back(f.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".notes.txt.999999999-0.tmp", "INDEX.HTML", "notes.txt", "page-0001.html",
                                             "page-0002.html", "search-index.js"}));
  EXPECT_NE(read("site/INDEX.HTML").find("<td>501&ndash;600</td>"), std::string::npos);
}

// The site's search in Chromium: a record is found when every word of the
// box stands in its key or its text, in any order and any case; a word
// that none holds finds nothing. (index.html#search=WORDS fills the box.)
TEST_F(Export, SiteSearchFindsEveryWordInAnyOrder) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
  build("MANY", many_records(1200));
  ASSERT_EQ(tavrelh({"export", "--html", "MANY", "-o", "site"}).status, 0);
  struct Case {
    const char* words;  // as the address carries them
    const char* count;
    const char* hits;
  };
  const Case cases[] = {
      {"1101%20RECORD", "1 record", "<li><a href=\"page-0003.html#r1101\">1,12,1</a> Help for field 1,12,1,</li>"},
      // A word of the key with one of the text, blanks around them.
      {"%20%201,12,1%20%20number%201101.%20", "1 record",
       "<li><a href=\"page-0003.html#r1101\">1,12,1</a> Help for field 1,12,1,</li>"},
      {"1101%20zebra", "0 records", ""},
  };
  for (const Case& c : cases) {
    const RunResult found = chromium({"--dump-dom", "file://" + dir_.at("run/site/index.html") + "#search=" + c.words});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(element_text(found.out, "span", "count"), c.count) << c.words;
    EXPECT_EQ(element_text(found.out, "ol", "hits"), c.hits) << c.words;
  }
}

// A library of no records: a page that says so, and a site of one empty page.
TEST_F(Export, ALibraryWithoutRecords) {
  dir_.make_dir("run/L");
  write("L/helptext.dbf", help_table_bytes({}));
  write("L/helptext.txt", "");
  const RunResult page = tavrelh({"export", "--html", "L"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("<p>0 records from L/helptext.dbf"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("<ol>\n</ol>\n</nav>\n</body>"), std::string::npos);
  ASSERT_EQ(tavrelh({"export", "--html", "L", "-o", "site"}).status, 0);
  EXPECT_NE(read("site/index.html").find("<td>1&ndash;0</td><td class=\"mono\"> &hellip; </td>"), std::string::npos);
  EXPECT_NE(read("site/page-0001.html").find("page 1 of 1"), std::string::npos);
  EXPECT_EQ(read("site/search-index.js"), "window.tavrelhIndex = [\n\n];\n");
}

TEST_F(Export, OnePageRefusedAboveFiveThousandRecords) {
  build("MANY", many_records(5001));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "--html", "MANY", "-o", "p.html"},
                                               std::vector<std::string>{"export", "--html", "MANY"}}) {
    const RunResult r = tavrelh(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "tavrelh: MANY/helptext.dbf: 5001 records are too many for one page (at most 5000): export a site of "
              "pages with -o DIR\n");
  }
  EXPECT_FALSE(dir_.exists("run/p.html"));
}

TEST_F(Export, HundredThousandRecordsOpenAtOnceInChromium) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
  build("BIG", many_records(100000));
  ASSERT_EQ(tavrelh({"export", "--html", "BIG", "-o", "site"}).status, 0);
  std::uintmax_t total = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir_.at("run/site"))) total += f.file_size();
  std::cout << "[ figures  ] 100,000 records: " << total << " bytes in 202 files, page-0100.html "
            << std::filesystem::file_size(dir_.at("run/site/page-0100.html")) << ", search-index.js "
            << std::filesystem::file_size(dir_.at("run/site/search-index.js")) << "\n";
  EXPECT_LE(total, 100'000'000u);

  // A page and the index, each laid out within a second of the start of
  // its load: the best of three loads, since other tests may hold the
  // machine's cores at the time.
  for (const char* name : {"page-0100.html", "index.html"}) {
    SCOPED_TRACE(name);
    write(std::string("site/timed-") + name, read(std::string("site/") + name) + kOpenTime);
    long best = -1;
    std::string all;
    for (int attempt = 0; attempt < 3 && (best < 0 || best >= 1000); ++attempt) {
      const RunResult dom = chromium({"--dump-dom", "file://" + dir_.at(std::string("run/site/timed-") + name)});
      ASSERT_EQ(dom.status, 0) << dom.err;
      const std::string ms = element_text(dom.out, "pre", "opened");
      ASSERT_FALSE(ms.empty()) << dom.out.substr(0, 2000);
      all += (all.empty() ? "" : ", ") + ms;
      if (best < 0 || std::stol(ms) < best) best = std::stol(ms);
    }
    std::cout << "[ figures  ] " << name << " laid out " << all << " ms after its load began\n";
    EXPECT_LT(best, 1000);
  }
  // The search finds a key: index.html#search=WORDS opens with it done.
  const RunResult found = chromium({"--dump-dom", "file://" + dir_.at("run/site/index.html") + "#search=5,7,42"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(element_text(found.out, "span", "count"), "1 record");
  EXPECT_EQ(element_text(found.out, "ol", "hits"),
            "<li><a href=\"page-0082.html#r40642\">5,7,42</a> Help for field 5,7,42,</li>");
  // Captures at 800 and 1280 pixels wide.
  for (const int width : {800, 1280}) {
    const std::string shot = dir_.at("run/shot-" + std::to_string(width) + ".png");
    const RunResult r = chromium({"--window-size=" + std::to_string(width) + ",1000", "--screenshot=" + shot,
                                  "file://" + dir_.at("run/site/page-0100.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing_support::read_file(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

}  // namespace
