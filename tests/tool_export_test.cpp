// tool_export_test.cpp - `tavrelh export --html`: one self-contained page;
// in headless Chromium each window's frame corners land on the cells that
// the help table gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace {

using namespace tool_tests;

constexpr const char* kChromium = "/usr/bin/chromium";

// Appended to a copy of the page: for each screen, the row and column of
// its top-left and bottom-right frame corners as laid out, found from where
// their centres fall in the screen's 80 x 25 grid.
constexpr const char* kMeasure = R"(<script>
const out = [];
for (const s of document.querySelectorAll('.screen')) {
  const box = s.getBoundingClientRect();
  const cw = box.width / 80, rh = box.height / 25;
  const at = (e) => {
    const r = e.getBoundingClientRect();
    return [Math.floor((r.top + r.height / 2 - box.top) / rh), Math.floor((r.left + r.width / 2 - box.left) / cw)];
  };
  const frame = [...s.querySelectorAll('.f')];
  const tl = frame.find(e => e.textContent === '\u250c'), br = frame.find(e => e.textContent === '\u2518');
  out.push({record: Number(s.dataset.record), top_left: tl ? at(tl) : null, bottom_right: br ? at(br) : null});
}
const pre = document.createElement('pre');
pre.id = 'measured';
pre.textContent = JSON.stringify(out);
document.body.appendChild(pre);
</script>)";

class Export : public ToolTest {
 protected:
  RunResult chromium(std::vector<std::string> args) const {
    std::vector<std::string> all = {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                    "--disable-component-update", "--disable-sync",
                                    "--user-data-dir=" + dir_.at("profile")};
    if (::geteuid() == 0) all.push_back("--no-sandbox");  // Chromium refuses root otherwise
    all.insert(all.end(), args.begin(), args.end());
    testing_support::RunOptions options;
    options.cwd = dir_.at("run");
    options.timeout_seconds = 120;
    return testing_support::run(kChromium, "chromium", all, options);
  }

  void build_example_with_a_clipped_window() {
    std::string source = testing_support::read_file(std::string(SOURCE_DIR) + "/examples/SHOP.hlp");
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
    const bool bottom_right_on_screen = rec["RightDnRow"] < 25 && rec["RightDnCol"] < 80;
    if (bottom_right_on_screen) {
      EXPECT_EQ(measured[i]["bottom_right"], nlohmann::json::array({rec["RightDnRow"], rec["RightDnCol"]}));
    } else {
      EXPECT_TRUE(measured[i]["bottom_right"].is_null()) << measured[i];
    }
  }
  // The worked example's window among them: 5,10 to 8,39.
  EXPECT_EQ(measured[1]["top_left"], nlohmann::json::array({5, 10}));
  EXPECT_EQ(measured[1]["bottom_right"], nlohmann::json::array({8, 39}));

  // A picture of the page, as the README shows it.
  const RunResult shot = chromium({"--window-size=1100,800", "--screenshot=" + dir_.at("run/shot.png"),
                                   "file://" + dir_.at("run/page.html")});
  ASSERT_EQ(shot.status, 0) << shot.err;
  EXPECT_EQ(read("shot.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
