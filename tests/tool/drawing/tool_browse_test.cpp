// tool_browse_test.cpp - `tavrelh browse`: the keys of the browser and its
// screen, first without a terminal (the Browser itself), then on a real one
// (tmux at 80 x 25, the browse run between two `stty -g`): each record's
// window where `show` draws it, the paging keys, the search, g, the pages of
// a record's findings and of the keys, a source changed while it is
// browsed, e, and the terminal's settings unchanged after q and after
// SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/keys.h"
#include "support/tmux.h"
#include "support/tool_fixture.h"
#include "tool/drawing/browse.h"

namespace {

using namespace tool_tests;
using platform::Key;
using platform::KeyKind;
using platform::Move;
using testing_support::Tmux;
using testing_support::trimmed;
using testing_support::wait_until;

// ---- The cursor and paging keys of the terminal's sequences ----

TEST(MoveKeys, DecodedFromTheSequencesTerminalsSend) {
  const std::pair<std::string, Move> cases[] = {
      {"\x1b[A", Move::kUp},
      {"\x1bOA", Move::kUp},
      {"\x1b[B", Move::kDown},
      {"\x1b[5~", Move::kPageUp},
      {"\x1b[6~", Move::kPageDown},
      {"\x1b[H", Move::kHome},
      {"\x1b[1~", Move::kHome},
      {"\x1bOH", Move::kHome},
      {"\x1b[7~", Move::kHome},
      {"\x1b[4~", Move::kEnd},
      {"\x1b[F", Move::kEnd},
      {"\x1b[8~", Move::kEnd},
      {"\x1b[15~", Move::kNone},
      {"\x1b[1;2A", Move::kNone},
      {"\x1bOQ", Move::kNone},
      // F1 as xterm and tmux, rxvt, and the Linux console send it.
      {"\x1bOP", Move::kF1},
      {"\x1b[11~", Move::kF1},
      {"\x1b[[A", Move::kF1},
  };
  for (const auto& [bytes, move] : cases) {
    Key key;
    EXPECT_EQ(platform::decode_key(bytes, false, key), bytes.size()) << bytes.substr(1);
    EXPECT_EQ(key.kind, KeyKind::kOther) << bytes.substr(1);
    EXPECT_EQ(key.move, move) << bytes.substr(1);
  }
}

// ---- The browser without a terminal ----

Key ch(char c) { return Key{KeyKind::kChar, c}; }
Key moved(Move m) {
  Key key{KeyKind::kOther, '['};
  key.move = m;
  return key;
}
Key enter() { return Key{KeyKind::kEnter, '\r'}; }

class BrowserKeys : public testing::Test {
 protected:
  void SetUp() override {
    decoder_ = tool::TextDecoder::open(437);
    ASSERT_TRUE(decoder_);
    const std::string source = example_with_cut_texts();
    std::string why;
    std::optional<tool::RecordSet> set = tool::source_records(source, "SHOP.hlp", why);
    ASSERT_TRUE(set) << why;
    browser_ = std::make_unique<tool::Browser>(std::move(*set), tool::check_source_bytes(source, "SHOP.hlp", *decoder_),
                                               *decoder_);
  }

  void press(const std::string& chars) {
    for (const char c : chars) browser_->key(c == '\r' ? enter() : ch(c));
  }
  std::string key_now() const { return browser_->records().key(browser_->current()); }

  std::unique_ptr<tool::TextDecoder> decoder_;
  std::unique_ptr<tool::Browser> browser_;
};

TEST_F(BrowserKeys, PagingStopsAtBothEnds) {
  EXPECT_EQ(browser_->current(), 0u);
  browser_->key(moved(Move::kPageUp));
  EXPECT_EQ(browser_->current(), 0u);
  browser_->key(moved(Move::kPageDown));
  browser_->key(moved(Move::kDown));
  press("n");
  EXPECT_EQ(browser_->current(), 3u);
  press("p");
  browser_->key(moved(Move::kUp));
  EXPECT_EQ(browser_->current(), 1u);
  browser_->key(moved(Move::kEnd));
  EXPECT_EQ(browser_->current(), 7u);
  browser_->key(moved(Move::kPageDown));
  EXPECT_EQ(browser_->current(), 7u);
  browser_->key(moved(Move::kHome));
  EXPECT_EQ(browser_->current(), 0u);
}

TEST_F(BrowserKeys, SearchGoesOnWithNAndRoundToTheFirst) {
  // "stock" (any case) is in records 1, 7 and 8; the search starts after
  // the current record.
  press("/stock\r");
  EXPECT_EQ(key_now(), "2,1,2");
  press("n");
  EXPECT_EQ(key_now(), "3,1,1");
  press("n");
  EXPECT_EQ(key_now(), "1,1,0");
  EXPECT_NE(browser_->status_line().find("search went round"), std::string::npos);
  // A key holds it too; an empty search ends it, and n is the next record.
  press("/2,1,\r");
  EXPECT_EQ(key_now(), "2,1,1");
  press("/\rn");
  EXPECT_EQ(key_now(), "2,1,2");
  press("/no such words\r");
  EXPECT_EQ(key_now(), "2,1,2");
  EXPECT_EQ(trimmed(browser_->status_line()).substr(0, 29), "no record holds 'no such word");
}

TEST_F(BrowserKeys, GoToAKey) {
  press("g1,2,3\r");
  EXPECT_EQ(key_now(), "1,2,3");
  EXPECT_EQ(browser_->status_line().substr(0, 13), "1,2,3  4 of 8");
  EXPECT_NE(browser_->status_line().find("text-too-tall"), std::string::npos) << browser_->status_line();
  press("g9,9,9\r");
  EXPECT_EQ(key_now(), "1,2,3");
  EXPECT_EQ(browser_->status_line().substr(0, 21), "no record with key 9,");
  // Typing: Backspace takes back a character, Esc gives up.
  press("g3,1,2\b1\r");
  EXPECT_EQ(key_now(), "3,1,1");
  browser_->key(ch('g'));
  browser_->key(Key{KeyKind::kEsc, 27});
  EXPECT_EQ(key_now(), "3,1,1");
  EXPECT_EQ(browser_->key(ch('q')), tool::Browser::Action::kQuit);
}

TEST_F(BrowserKeys, ReplacedRecordsKeepTheCurrentKey) {
  press("g2,1,1\r");
  std::string why;
  std::optional<tool::RecordSet> set = tool::source_records(
      "0,0,1 New first\r\n1,1,3,10\r\nNew\r\n\x01\r\n2,1,1 Date\r\n2,2,4,30\r\nMoved\r\n\x01\r\n", "SHOP.hlp", why);
  ASSERT_TRUE(set) << why;
  browser_->replace(std::move(*set), {});
  EXPECT_EQ(key_now(), "2,1,1");
  EXPECT_EQ(browser_->current(), 1u);
}

// A save read half-written (the file emptied, then a first record) does
// not lose the record: the next whole version returns to it; a move of the
// user's own in between is where it stays.
TEST_F(BrowserKeys, AHalfWrittenSaveDoesNotLoseTheCurrentRecord) {
  const auto records = [](std::string_view source) {
    std::string why;
    std::optional<tool::RecordSet> set = tool::source_records(std::string(source), "SHOP.hlp", why);
    EXPECT_TRUE(set) << why;
    return set ? std::move(*set) : tool::RecordSet{};
  };
  const std::string first = "0,0,1 First\r\n20,0,3,10\r\nFirst\r\n\x01\r\n";
  const std::string whole = first + "2,1,1 Date\r\n2,2,4,30\r\nMoved\r\n\x01\r\n";
  press("g2,1,1\r");
  browser_->replace(records(""), {});
  browser_->replace(records(first), {});
  EXPECT_EQ(key_now(), "0,0,1");
  browser_->replace(records(whole), {});
  EXPECT_EQ(key_now(), "2,1,1");

  // A move of the user's while the record is missing ends the search for it.
  const std::string last = "3,1,1 Last\r\n1,1,3,10\r\nLast\r\n\x01\r\n";
  browser_->replace(records(first + last), {});
  EXPECT_EQ(key_now(), "3,1,1");
  press("p");
  EXPECT_EQ(key_now(), "0,0,1");
  browser_->replace(records(whole + last), {});
  EXPECT_EQ(key_now(), "0,0,1");
}

TEST_F(BrowserKeys, StatusRowOffTheWindowWhereItCan) {
  // Row 24 on an 80 x 25 terminal, row 25 on a taller one; a small one gets
  // a message instead of the screen.
  EXPECT_NE(browser_->screen(25, 80, false).find("\x1b[25;1H1,1,0  1 of 8"), std::string::npos);
  EXPECT_NE(browser_->screen(30, 100, false).find("\x1b[26;1H1,1,0  1 of 8"), std::string::npos);
  EXPECT_NE(browser_->screen(24, 80, false).find("this terminal is 80 x 24"), std::string::npos);
  std::string why;
  std::optional<tool::RecordSet> low = tool::source_records("1,1,1 Low\r\n20,0,5,20\r\nLow\r\n\x01\r\n", "L.hlp", why);
  ASSERT_TRUE(low) << why;
  const tool::Browser at_the_bottom(std::move(*low), {}, *decoder_);
  EXPECT_NE(at_the_bottom.screen(25, 80, false).find("\x1b[1;1H1,1,1  1 of 1"), std::string::npos);
}

// ---- The pages over the window: the record's findings whole, the keys ----

// A record with seven findings, some of them longer than two rows of 80
// columns (the text near its limit in size, 34 lines of 950 characters);
// the next record has one.
std::string many_findings_source() {
  std::string source = "HELP Many\r\n99,95,30,30\r\nTab\there, and a line much wider than the window can hold\r\n";
  for (int i = 1; i <= 33; ++i) source += "line " + std::to_string(i) + " " + std::string(950, 'x') + "\r\n";
  return source + "\x01\r\n1,2,3 Next\r\n1,1,4,30\r\ncaf\xc3\xa9 cr\xc3\xa8me\r\n\x01\r\n";
}

class BrowserPages : public testing::Test {
 protected:
  void SetUp() override {
    decoder_ = tool::TextDecoder::open(437);
    ASSERT_TRUE(decoder_);
    const std::string source = many_findings_source();
    std::string why;
    std::optional<tool::RecordSet> set = tool::source_records(source, "MANY.hlp", why);
    ASSERT_TRUE(set) << why;
    findings_ = tool::check_source_bytes(source, "MANY.hlp", *decoder_);
    browser_ = std::make_unique<tool::Browser>(std::move(*set), findings_, *decoder_);
  }

  // The page's lines as the paragraphs they were broken from (a line that
  // goes on one is indented by four blanks); every line at most 80 columns.
  std::vector<std::string> paragraphs() const {
    std::vector<std::string> out;
    bool open = false;
    for (const std::string& line : browser_->page_lines()) {
      EXPECT_LE(tool::split_utf8(line).size(), 80u) << line;
      if (line.empty()) {
        open = false;
      } else if (open && line.rfind("    ", 0) == 0) {
        out.back() += " " + line.substr(4);
      } else {
        out.push_back(line);
        open = true;
      }
    }
    return out;
  }

  std::unique_ptr<tool::TextDecoder> decoder_;
  std::vector<tool::Finding> findings_;
  std::unique_ptr<tool::Browser> browser_;
};

// f: every finding of the record as check writes it, each whole, broken at
// blanks into lines of 80 columns at most; the paging keys scroll a page
// longer than the screen; any other key goes back to the window and does
// nothing else.
TEST_F(BrowserPages, FindingsPageGivesEveryMessageWhole) {
  std::vector<std::string> first = {"Findings of HELP (record 1 of 2)"};
  std::vector<std::string> second = {"Findings of 1,2,3 (record 2 of 2)"};
  for (const tool::Finding& f : findings_) {
    (f.line < 40 ? first : second)
        .push_back("MANY.hlp:" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
                   std::string(tool::severity_name(f.severity)) + ": " + f.message + " [" +
                   std::string(tool::code_entry(f.code).name) + "]");
  }
  ASSERT_EQ(first.size(), 8u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_GT(first[1].size(), 160u);  // longer than two rows

  EXPECT_EQ(browser_->key(ch('f')), tool::Browser::Action::kRedraw);
  ASSERT_EQ(browser_->page(), tool::Browser::Page::kFindings);
  EXPECT_EQ(paragraphs(), first);
  const std::size_t n = browser_->page_lines().size();
  ASSERT_GT(n, 24u);
  // Rows 0 to 23 from the top, then from the last screenful.
  std::string screen = browser_->screen(25, 80, false);
  EXPECT_NE(screen.find("\x1b[1;1HFindings of HELP"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[25;1HHELP  findings  lines 1-24 of " + std::to_string(n)), std::string::npos) << screen;
  browser_->key(moved(Move::kEnd));
  screen = browser_->screen(25, 80, false);
  EXPECT_NE(screen.find("\x1b[24;1H" + browser_->page_lines().back()), std::string::npos) << screen;
  EXPECT_NE(screen.find("lines " + std::to_string(n - 23) + "-" + std::to_string(n) + " of"), std::string::npos);
  browser_->key(moved(Move::kPageUp));
  EXPECT_NE(browser_->status_line().find("lines 1-24 of"), std::string::npos) << browser_->status_line();
  browser_->key(moved(Move::kDown));
  EXPECT_NE(browser_->status_line().find("lines 2-25 of"), std::string::npos) << browser_->status_line();

  // n goes back to the window, and moves nothing; the next record's page.
  EXPECT_EQ(browser_->key(ch('n')), tool::Browser::Action::kRedraw);
  EXPECT_EQ(browser_->page(), tool::Browser::Page::kWindow);
  EXPECT_EQ(browser_->current(), 0u);
  browser_->key(ch('n'));
  browser_->key(ch('f'));
  EXPECT_EQ(paragraphs(), second);
  EXPECT_NE(browser_->status_line().find("any key: back"), std::string::npos) << browser_->status_line();
}

// ?, h and F1 show the keys; q on the page goes back to the window rather
// than quitting.
TEST_F(BrowserPages, QuestionMarkHAndF1ShowTheKeys) {
  Key f1{KeyKind::kOther, 'O'};
  f1.move = Move::kF1;
  for (const Key& key : {ch('?'), ch('h'), f1}) {
    EXPECT_EQ(browser_->key(key), tool::Browser::Action::kRedraw);
    EXPECT_EQ(browser_->page(), tool::Browser::Page::kKeys);
    const std::string screen = browser_->screen(25, 80, false);
    EXPECT_NE(screen.find("\x1b[1;1HThe keys of tavrelh browse"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\x1b[25;1Hkeys"), std::string::npos) << screen;
    EXPECT_LE(browser_->page_lines().size(), 24u);  // on the screen whole
    for (const std::string& line : browser_->page_lines()) EXPECT_LE(tool::split_utf8(line).size(), 80u) << line;
    EXPECT_EQ(browser_->key(ch('q')), tool::Browser::Action::kRedraw);
    EXPECT_EQ(browser_->page(), tool::Browser::Page::kWindow);
  }
  EXPECT_EQ(browser_->key(ch('q')), tool::Browser::Action::kQuit);
}

// ---- The first frame before the records and the findings ----

class RecordSets : public ToolTest {};

// A preview shows the first record and the count, says the check is going
// on and answers only the keys that end the browse; the records and the
// findings then fill it in, as a browser made with them draws it.
TEST_F(RecordSets, APreviewIsFilledInByTheRecordsAndTheirFindings) {
  const std::unique_ptr<tool::TextDecoder> decoder = tool::TextDecoder::open(437);
  ASSERT_TRUE(decoder);
  const std::string source = example_with_cut_texts();
  write("SHOP.hlp", source);
  std::string why;
  std::optional<tool::RecordSet> preview = tool::read_source_preview(dir_.at("run/SHOP.hlp"), why);
  ASSERT_TRUE(preview) << why;
  tool::Browser browser(std::move(*preview), *decoder);
  EXPECT_EQ(browser.status_line().substr(0, 27), "1,1,0  1 of 8  checking... ") << browser.status_line();
  for (const Key k : {moved(Move::kEnd), ch('n'), ch('/'), ch('g'), ch('e'), ch('f')}) {
    EXPECT_EQ(browser.key(k), tool::Browser::Action::kNone);
  }
  EXPECT_EQ(browser.current(), 0u);
  // The keys' page needs no records.
  EXPECT_EQ(browser.key(ch('?')), tool::Browser::Action::kRedraw);
  EXPECT_EQ(browser.page(), tool::Browser::Page::kKeys);
  browser.key(ch('q'));
  const std::string first_frame = browser.screen(25, 80, false);

  std::optional<tool::RecordSet> whole = tool::source_records(source, "SHOP.hlp", why);
  std::optional<tool::RecordSet> again = tool::source_records(source, "SHOP.hlp", why);
  ASSERT_TRUE(whole && again) << why;
  const tool::Browser made_whole(std::move(*again), tool::check_source_bytes(source, "SHOP.hlp", *decoder), *decoder);
  browser.replace(std::move(*whole), tool::check_source_bytes(source, "SHOP.hlp", *decoder));
  EXPECT_EQ(browser.screen(25, 80, false), made_whole.screen(25, 80, false));
  // Only the status row differed in the first frame.
  const std::size_t status_row = first_frame.rfind("\x1b[25;1H");
  EXPECT_EQ(first_frame.substr(0, status_row), made_whole.screen(25, 80, false).substr(0, status_row));
  // The last record's finding is there.
  browser.key(moved(Move::kEnd));
  EXPECT_NE(browser.status_line().find("8 of 8  text-too-wide"), std::string::npos) << browser.status_line();
  EXPECT_EQ(browser.key(ch('q')), tool::Browser::Action::kQuit);
}

// A preview's first record is the whole set's, for a source whose compiled
// texts run past the compile's first blocks and for a library; a library's
// table is read again from its first record after the preview.
TEST_F(RecordSets, APreviewHoldsTheFirstRecordAndTheCount) {
  std::string big;
  for (int i = 1; i <= 3000; ++i) {
    big += "1," + std::to_string(i) + ",1 Record\r\n2,2,6,60\r\nThe text of record " + std::to_string(i) +
           ", long enough to fill the store\r\n\x01\r\n";
  }
  for (const auto& [name, source] :
       {std::pair<std::string, std::string>{"SHOP", example_with_cut_texts()}, {"BIG", big}}) {
    SCOPED_TRACE(name);
    build(name, source);
    std::string why;
    const std::optional<tool::RecordSet> whole = tool::source_records(source, name + ".hlp", why);
    ASSERT_TRUE(whole) << why;
    const std::optional<tool::RecordSet> preview = tool::read_source_preview(dir_.at("run/" + name + ".hlp"), why);
    ASSERT_TRUE(preview) << why;
    std::optional<tool::OpenLibrary> lib = tool::open_library(name, dir_.at("run/" + name));
    ASSERT_TRUE(lib);
    const std::optional<tool::RecordSet> library_preview = tool::library_preview(*lib);
    ASSERT_TRUE(library_preview);
    const std::optional<tool::RecordSet> library = tool::load_library(*lib);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->size(), whole->size());
    for (const tool::RecordSet* set : {&*preview, &*library_preview}) {
      EXPECT_FALSE(set->whole());
      EXPECT_EQ(set->size(), whole->size());
      const tool::SetRecord first = (*set)[0];
      EXPECT_EQ(first.key, (*whole)[0].key);
      EXPECT_EQ(first.window_text, (*whole)[0].window_text);
      EXPECT_EQ(first.text, (*whole)[0].text);
    }
    const tool::SetRecord last = (*library)[library->size() - 1];
    EXPECT_EQ(last.key, (*whole)[whole->size() - 1].key);
    EXPECT_EQ(last.text, (*whole)[whole->size() - 1].text);
  }
}

// ---- Without a terminal ----

class BrowseWithoutTerminal : public ToolTest {};

TEST_F(BrowseWithoutTerminal, SaysSoAndEndsWithStatusTwo) {
  write("SHOP.hlp", example_with_cut_texts());
  const RunResult r = tavrelh({"browse", "SHOP.hlp"});  // run in a session of its own: no /dev/tty
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavrelh: browse needs the terminal (/dev/tty), in the foreground\n");
  // A source or library that cannot be read is named before any terminal is needed.
  const RunResult missing = tavrelh({"browse", "GONE.hlp"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("GONE.hlp"), std::string::npos) << missing.err;
}

// ---- On a real terminal ----

const std::string kSttyAround = std::string(TOOLS_DIR) + "/stty_around";
const std::string kFakeEditor = std::string(TOOLS_DIR) + "/fake_editor";

class BrowseTerminal : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (!tmux_.available()) GTEST_SKIP() << "tmux is not installed";
    build("SHOP", example_with_cut_texts());
  }

  // `input`: browse's standard input, when not the terminal (its keys
  // come from the terminal all the same).
  void start(const std::string& target, const std::string& input = "") {
    std::map<std::string, std::string> env = env_;
    if (!input.empty()) env["STTY_AROUND_STDIN"] = input;
    env["PATH"] = dir_.at("bin") + ":/usr/bin:/bin";
    env["EDITOR"] = kFakeEditor + " " + dir_.at("run/editor.log");
    tmux_.start({kSttyAround, dir_.at("run/around"), TAVRELH_PATH, "browse", target},
                {.cwd = dir_.at("run"), .env = env});
    ASSERT_TRUE(status_is("1,1,0  1 of 8")) << screen();
  }

  // Waits until the status row (24) starts with `text`. The limit is long:
  // under a full parallel test run (load 50 and more) a redraw after a
  // reload has taken over 5 s; a passing run never waits for it.
  bool status_is(const std::string& text) {
    return wait_until([&] { return tmux_.rows()[24].rfind(text, 0) == 0; }, std::chrono::seconds(15));
  }
  std::string screen() {
    std::string out;
    for (const std::string& row : tmux_.rows()) out += row + "\n";
    return out;
  }

  // Rows 0 to 23 as `show --plain` draws the record with this key.
  void expect_drawn_as_show(const std::string& key) {
    const std::vector<std::string> shown = lines_of(tavrelh({"show", "--plain", key, "SHOP"}).out);
    const std::vector<std::string> rows = tmux_.rows();
    for (std::size_t r = 0; r < 24; ++r) EXPECT_EQ(rows[r], trimmed(shown[r])) << "key " << key << ", row " << r;
  }

  // The three lines of stty_around once the browse has ended: the settings
  // before, after, and the exit status.
  std::vector<std::string> around() {
    wait_until([&] { return dir_.exists("run/around"); });
    return lines_of(dir_.exists("run/around") ? read("around") : "");
  }

  Tmux tmux_{dir_};
};

TEST_F(BrowseTerminal, EveryWindowWhereShowDrawsItThenQLeavesTheTerminalAsItWas) {
  start("SHOP.hlp");
  const std::vector<std::string> keys = {"1,1,0", "1,2,1", "1,2,2", "1,2,3", "1,2,4", "2,1,1", "2,1,2", "3,1,1"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) tmux_.keys({"NPage"});
    ASSERT_TRUE(status_is(keys[i] + "  " + std::to_string(i + 1) + " of 8")) << screen();
    expect_drawn_as_show(keys[i]);
  }
  tmux_.keys({"PPage"});
  EXPECT_TRUE(status_is("2,1,2  7 of 8")) << screen();
  tmux_.keys({"Home"});
  EXPECT_TRUE(status_is("1,1,0  1 of 8")) << screen();
  tmux_.keys({"End"});
  EXPECT_TRUE(status_is("3,1,1  8 of 8  text-too-wide")) << screen();
  tmux_.keys({"q"});
  const std::vector<std::string> a = around();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], a[1]) << "stty -g before and after";
  EXPECT_EQ(a[2], "0");
}

TEST_F(BrowseTerminal, SearchAndGoTo) {
  start("SHOP");  // the library this time
  tmux_.keys({"/"});
  tmux_.type("stock");
  tmux_.keys({"Enter"});
  EXPECT_TRUE(status_is("2,1,2  7 of 8")) << screen();
  expect_drawn_as_show("2,1,2");
  tmux_.keys({"n"});
  EXPECT_TRUE(status_is("3,1,1  8 of 8")) << screen();
  tmux_.keys({"g"});
  tmux_.type("1,2,2");
  tmux_.keys({"Enter"});
  EXPECT_TRUE(status_is("1,2,2  3 of 8")) << screen();
  expect_drawn_as_show("1,2,2");
  tmux_.keys({"Escape"});
  const std::vector<std::string> a = around();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], a[1]);
  EXPECT_EQ(a[2], "0");
}

TEST_F(BrowseTerminal, ASourceChangedWhileBrowsedIsDrawnAgainAtTheSameRecord) {
  start("SHOP.hlp");
  tmux_.keys({"g"});
  tmux_.type("1,2,1");
  tmux_.keys({"Enter"});
  ASSERT_TRUE(status_is("1,2,1  2 of 8")) << screen();
  // A record before it, and its window moved to 1,1 and made wider than
  // its text allows for: it is drawn anew with the new finding.
  write("SHOP.hlp",
        "0,0,1 First\r\n20,0,3,10\r\nFirst\r\n\x01\r\n1,2,1 Customer\r\n1,1,4,10\r\nType the customer\r\n\x01\r\n");
  // At once the record's status with its new finding, after words that say
  // the source was read again; they go with the next key.
  EXPECT_TRUE(status_is("read again: 1,2,1  2 of 2  text-too-wide")) << screen();
  tmux_.keys({"Right"});
  EXPECT_TRUE(status_is("1,2,1  2 of 2  text-too-wide")) << screen();
  EXPECT_EQ(tmux_.rows()[1], " ┌────────┐");
  EXPECT_EQ(tmux_.rows()[2], " │Type the│");
  tmux_.keys({"q"});
  EXPECT_EQ(around().size(), 3u);
}

// The status row cuts a long message; f shows it whole on a page of its
// own, F1 and ? the keys (from the other page too); any other key goes
// back to the window, q included.
TEST_F(BrowseTerminal, FindingsWholeAndTheKeysOnPagesOfTheirOwn) {
  std::string whole;
  for (const std::string& line : lines_of(tavrelh({"check", "SHOP.hlp"}).out)) {
    if (line.find("[text-too-tall]") != std::string::npos) whole = line;
  }
  ASSERT_GT(whole.size(), 80u);
  start("SHOP.hlp");
  tmux_.keys({"g"});
  tmux_.type("1,2,3");
  tmux_.keys({"Enter"});
  ASSERT_TRUE(status_is("1,2,3  4 of 8  text-too-tall")) << screen();
  EXPECT_EQ(tmux_.rows()[24].find(whole.substr(whole.find("text has"))), std::string::npos);
  tmux_.keys({"f"});
  ASSERT_TRUE(wait_until([&] { return tmux_.rows()[0] == "Findings of 1,2,3 (record 4 of 8)"; })) << screen();
  std::vector<std::string> rows = tmux_.rows();
  std::string shown = rows[2];
  for (std::size_t r = 3; r < 24 && rows[r].rfind("    ", 0) == 0; ++r) shown += " " + rows[r].substr(4);
  EXPECT_EQ(shown, whole) << screen();
  EXPECT_TRUE(status_is("1,2,3  findings")) << screen();

  tmux_.keys({"F1"});
  EXPECT_TRUE(wait_until([&] { return tmux_.rows()[0] == "The keys of tavrelh browse"; })) << screen();
  EXPECT_TRUE(status_is("keys")) << screen();
  tmux_.keys({"q"});
  EXPECT_TRUE(status_is("1,2,3  4 of 8")) << screen();
  expect_drawn_as_show("1,2,3");
  tmux_.keys({"?"});
  EXPECT_TRUE(status_is("keys")) << screen();
  tmux_.keys({"n"});
  EXPECT_TRUE(status_is("1,2,3  4 of 8")) << screen();  // the key that went back did nothing else
  tmux_.keys({"q"});
  const std::vector<std::string> a = around();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], a[1]);
  EXPECT_EQ(a[2], "0");
}

// Standard input redirected away: the editor still gets the terminal. The
// key that opens it comes in one piece with the key before it, as keys
// typed ahead do: the browse goes on with the keys of the terminal it
// opens again, not those of the one it closed.
TEST_F(BrowseTerminal, EOpensTheEditorAtTheRecordsLineAndReadsTheSourceAgain) {
  start("SHOP.hlp", "/dev/null");
  tmux_.keys_together({"NPage", "e"});
  EXPECT_TRUE(status_is("read again: ")) << screen();
  EXPECT_EQ(read("editor.log"), "+11 SHOP.hlp\n");
  tmux_.keys({"End"});
  EXPECT_TRUE(status_is("9,9,9  9 of 9")) << screen();
  EXPECT_EQ(tmux_.rows()[2], " │Added by the editor         │");
  tmux_.keys({"q"});
  const std::vector<std::string> a = around();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], a[1]);
}

TEST_F(BrowseTerminal, SigtermAndSighupEndItWithTheTerminalPutBack) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    std::filesystem::remove(dir_.at("run/around"));
    std::filesystem::remove(dir_.at("run/around.pid"));
    if (sig == SIGHUP) tmux_.kill_server();
    start("SHOP.hlp");
    tmux_.keys({"NPage"});
    ASSERT_TRUE(status_is("1,2,1  2 of 8")) << screen();
    ASSERT_TRUE(wait_until([&] { return dir_.exists("run/around.pid"); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(read("around.pid"))), sig), 0);
    const std::vector<std::string> a = around();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], a[1]) << "stty -g before and after";
    EXPECT_EQ(a[2], "2");
  }
}

}  // namespace
