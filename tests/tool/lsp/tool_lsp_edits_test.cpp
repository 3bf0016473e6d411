// tool_lsp_edits_test.cpp - the language server in process, edited as an
// editor edits: after every change sent as ranges, its diagnostics, symbols,
// folding ranges and hovers are those of a server that opened the new text
// whole. The edits are random (fixed seeds) and of the kinds that move
// records about: terminators, key lines and window lines put in and taken
// out, edits of the first and the last line, whole records pasted, several
// changes in one message. And the cap on a document's diagnostics.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/code_page.h"
#include "support/random_source.h"
#include "tool/lsp/server.h"

namespace {

using nlohmann::json;

const std::string kUri = "file:///work/EDIT.hlp";

// A server in this process, its messages read back as JSON.
class Client {
 public:
  explicit Client(int code_page, const json& options = {{"maxDiagnostics", 0}}) {
    server_ = tool::lsp::Server::open(code_page, [this](std::string_view piece) { out_.append(piece); });
    EXPECT_NE(server_, nullptr);
    const json r = request(
        "initialize",
        {{"processId", nullptr},
         {"capabilities", {{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}},
         {"initializationOptions", options}});
    EXPECT_EQ(r["result"]["capabilities"]["textDocumentSync"]["change"], 2) << r;
  }

  void notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  json request(const std::string& method, const json& params) {
    const long id = ++last_id_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (json& m : take()) {
      if (m.contains("id") && m["id"] == id) return m;
    }
    ADD_FAILURE() << "no answer to " << method;
    return nullptr;
  }
  // The diagnostics of the last publication since the last call.
  json published() {
    json last;
    for (json& m : take()) {
      if (m.value("method", "") == "textDocument/publishDiagnostics") last = std::move(m);
    }
    return last;
  }

 private:
  void send(const json& message) {
    const std::string body = message.dump();
    server_->feed("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  std::vector<json> take() {
    std::vector<json> messages;
    std::size_t at = 0;
    while (at < out_.size()) {
      const std::size_t end = out_.find("\r\n\r\n", at);
      const std::size_t len = std::stoul(out_.substr(at + 16, end - at - 16));
      messages.push_back(json::parse(out_.substr(end + 4, len)));
      at = end + 4 + len;
    }
    out_.clear();
    return messages;
  }

  std::unique_ptr<tool::lsp::Server> server_;
  std::string out_;
  long last_id_ = 0;
};

// The editor's text and LSP positions in it (UTF-16 units; lines end at
// LF, CR LF and a CR alone), worked out here on their own.
struct Text {
  std::string s;

  bool inside_a_pair(std::size_t at) const { return at > 0 && at < s.size() && s[at - 1] == '\r' && s[at] == '\n'; }
  bool inside_a_character(std::size_t at) const {
    return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
  }
  // The offset moved back to where a position can stand.
  std::size_t boundary(std::size_t at) const {
    at = std::min(at, s.size());
    while (at > 0 && (inside_a_character(at) || inside_a_pair(at))) --at;
    return at;
  }
  json position(std::size_t at) const {
    long line = 0;
    long units = 0;
    for (std::size_t i = 0; i < at;) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '\n' || (c == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) {
        ++line, units = 0, ++i;
      } else if (c == '\r') {
        ++i;
      } else {
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
      }
    }
    return {{"line", line}, {"character", units}};
  }
  std::vector<std::size_t> line_starts() const {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) starts.push_back(i + 1);
    }
    return starts;
  }
};

// Bytes above 127 as the characters of the same value, so that a random
// source is text an editor holds.
std::string as_utf8(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// What the edits put in: characters, lines (a text line longer than stage
// one takes, a line longer than its line buffer), whole records.
const char* const kPieces[] = {
    "a",
    "Z",
    "7",
    ",",
    " ",
    "\t",
    "*",
    "\x01",
    "\r\n",
    "\n",
    "\r",
    "\xc3\xa9",
    "\xf0\x9f\x98\x80",
    "\xe4\xb8\xad",
    "^A",
    "1,2,",
    "5,10,4,30",
    "\xe2\x82\xac\xc3\xa9",
    "\x1a",
};
const std::string kLong(1000, 'x');
const std::string kTooLong(2000, 'y');
const std::string kLines[] = {
    "\x01\r\n",
    "\x01 end\r\n",
    "1,2,3 Key line\r\n",
    "4,4,4\r\n",
    "5,10,4,30\r\n",
    "3,4\r\n",
    "\r\n",
    "* comment\r\n",
    "^A\r\n",
    "A text line far too wide for the window it stands in\r\n",
    "Caf\xc3\xa9\r\n",
    "\x01\n",
    "9,9,9 lf\n",
};
const char* const kRecords[] = {
    "7,7,7 Pasted\r\n2,2,5,20\r\nPasted text\r\n\x01\r\n",
    "1,2,3 Twin\r\n5,10,4,30\r\nSame key as another\r\n\x01\r\n",
    "8,8,8\n1,1,3,3\nWide text here\n\x01\n",
};

// One random change: the range it replaces (offsets) and its text.
struct Change {
  std::size_t from;
  std::size_t to;
  std::string text;
};

Change random_change(const Text& t, std::mt19937& rng) {
  const auto pick = [&](std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
  };
  const std::vector<std::size_t> starts = t.line_starts();
  const auto any_line = [&] { return starts[pick(0, starts.size() - 1)]; };
  const auto line_after = [&](std::size_t start) {
    const auto it = std::upper_bound(starts.begin(), starts.end(), start);
    return it == starts.end() ? t.s.size() : *it;
  };
  switch (pick(0, 9)) {
    case 0:
    case 1: {  // a few characters typed somewhere
      const std::size_t at = t.boundary(pick(0, t.s.size()));
      return {at, at, kPieces[pick(0, std::size(kPieces) - 1)]};
    }
    case 2: {  // a few characters deleted
      const std::size_t from = t.boundary(pick(0, t.s.size()));
      return {from, std::max(from, t.boundary(from + pick(0, 12))), ""};
    }
    case 3: {  // characters replaced
      const std::size_t from = t.boundary(pick(0, t.s.size()));
      return {from, std::max(from, t.boundary(from + pick(1, 4))), kPieces[pick(0, std::size(kPieces) - 1)]};
    }
    case 4: {  // a line put in, now and then one too long
      const std::size_t at = any_line();
      if (pick(0, 15) == 0) return {at, at, (pick(0, 1) ? kLong : kTooLong) + "\r\n"};
      return {at, at, kLines[pick(0, std::size(kLines) - 1)]};
    }
    case 5: {  // a line or two taken out, line ends and all; often the longest
      std::size_t at = any_line();
      if (pick(0, 2) == 0) {
        for (std::size_t i = 0; i < starts.size(); ++i) {
          if (line_after(starts[i]) - starts[i] > line_after(at) - at) at = starts[i];
        }
      }
      std::size_t to = line_after(at);
      if (pick(0, 1) == 0) to = line_after(to);
      return {at, to, ""};
    }
    case 6: {  // a whole record pasted at a line start or anywhere
      const std::size_t at = pick(0, 3) ? any_line() : t.boundary(pick(0, t.s.size()));
      return {at, at, kRecords[pick(0, std::size(kRecords) - 1)]};
    }
    case 7:  // the first line
      return {0, t.boundary(pick(0, std::min<std::size_t>(3, t.s.size()))), pick(0, 1) ? "" : kPieces[pick(0, 8)]};
    case 8: {  // the last line, or after it
      const std::size_t from = t.boundary(t.s.size() - std::min<std::size_t>(t.s.size(), pick(0, 3)));
      return {from, pick(0, 1) ? t.s.size() : from, pick(0, 2) ? kLines[pick(0, std::size(kLines) - 1)] : ""};
    }
    default: {  // a stretch of lines replaced by others
      const std::size_t at = any_line();
      std::string lines;
      for (std::size_t n = pick(1, 3); n > 0; --n) lines += kLines[pick(0, std::size(kLines) - 1)];
      return {at, line_after(at), lines};
    }
  }
}

// The answers that follow from the text alone, each as the server wrote it.
struct Answers {
  json diagnostics;
  json symbols;
  json folds;
  std::vector<json> hovers;
};

Answers answers_of(Client& client, json published, const Text& t, bool all) {
  Answers a;
  a.diagnostics = std::move(published["params"]["diagnostics"]);
  if (!all) return a;
  const json doc = {{"uri", kUri}};
  a.symbols = client.request("textDocument/documentSymbol", {{"textDocument", doc}})["result"];
  a.folds = client.request("textDocument/foldingRange", {{"textDocument", doc}})["result"];
  for (const std::size_t start : t.line_starts()) {
    a.hovers.push_back(
        client.request("textDocument/hover", {{"textDocument", doc}, {"position", t.position(start)}})["result"]);
  }
  return a;
}

struct EditCase {
  unsigned seed;
  int code_page;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << "seed " << c.seed << ", code page " << c.code_page; }

class LspEdits : public testing::TestWithParam<EditCase> {};

TEST_P(LspEdits, RangesGiveWhatTheWholeNewTextGives) {
  std::mt19937 rng(GetParam().seed);
  const int code_page = GetParam().code_page;
  // Two records with one key at the end: a duplicate from the start.
  Text text{as_utf8(testing_support::random_source(rng)) + kRecords[1] + kRecords[1]};
  Client edited(code_page);
  edited.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", kUri}, {"languageId", "tavrelh-help"}, {"version", 1}, {"text", text.s}}}});
  (void)edited.published();
  for (long version = 2; version < 80; ++version) {
    // One to three changes in a message, each on the text the one before
    // left.
    json changes = json::array();
    const std::string before = text.s;
    for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n) {
      const Change c = random_change(text, rng);
      changes.push_back(
          {{"range", {{"start", text.position(c.from)}, {"end", text.position(c.to)}}}, {"text", c.text}});
      text.s.replace(c.from, c.to - c.from, c.text);
    }
    edited.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", kUri}, {"version", version}}}, {"contentChanges", changes}});
    const json published = edited.published();
    ASSERT_EQ(published["params"]["version"], version);
    Client whole(code_page);
    whole.notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", kUri}, {"languageId", "tavrelh-help"}, {"version", 1}, {"text", text.s}}}});
    const bool all = version % 4 == 0;
    const Answers want = answers_of(whole, whole.published(), text, all);
    const Answers got = answers_of(edited, published, text, all);
    ASSERT_EQ(got.diagnostics, want.diagnostics) << "version " << version << " after " << changes << "\nfrom\n"
                                                 << json(before) << "\nto\n"
                                                 << json(text.s);
    ASSERT_EQ(got.symbols, want.symbols) << "version " << version << " after " << changes;
    ASSERT_EQ(got.folds, want.folds) << "version " << version << " after " << changes;
    ASSERT_EQ(got.hovers, want.hovers) << "version " << version << " after " << changes;
    if (all) {
      // Asked again for the same version: the answers kept for it.
      const json doc = {{"uri", kUri}};
      ASSERT_EQ(edited.request("textDocument/documentSymbol", {{"textDocument", doc}})["result"], want.symbols);
      ASSERT_EQ(edited.request("textDocument/foldingRange", {{"textDocument", doc}})["result"], want.folds);
    }
  }
}

std::vector<EditCase> edit_cases() {
  std::vector<EditCase> cases;
  for (unsigned seed = 1; seed <= 32; ++seed) cases.push_back({seed, seed % 3 == 0 ? platform::kCodePageUtf8 : 437});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tool, LspEdits, testing::ValuesIn(edit_cases()),
                         [](const testing::TestParamInfo<EditCase>& info) {
                           return "Seed" + std::to_string(info.param.seed) +
                                  (info.param.code_page == platform::kCodePageUtf8 ? "Utf8" : "Cp437");
                         });

// Near the store's limit, the note moves with the texts before it, and past
// the limit stage one refuses the source: an edit in the first record
// that moves the store's end, then a paste that takes it past the limit,
// then the paste undone.
TEST(LspEdits, TheStoresLimitMovesWithTheTextsBeforeIt) {
  // Records of 20 text lines of 999 characters: 20018 bytes of text each,
  // 450 of them just past nine tenths of the limit.
  const std::string line(999, 'w');
  std::string record;
  for (int i = 0; i < 20; ++i) record += line + "\r\n";
  record += "\x01\r\n";
  Text text;
  for (int i = 1; i <= 450; ++i) text.s += "1," + std::to_string(i) + ",1\r\n1,1,22,79\r\n" + record;
  std::string pasted;
  for (int i = 1; i <= 60; ++i) pasted += "2," + std::to_string(i) + ",1\r\n1,1,22,79\r\n" + record;
  const std::size_t second = text.s.find("1,2,1");
  struct Step {
    const char* what;
    std::size_t from;
    std::size_t to;
    std::string put;
  };
  const Step steps[] = {
      {"ten lines out of the first text", 11, 11 + 10 * 1001, ""},
      {"sixty records pasted after the first", second - 10 * 1001, second - 10 * 1001, pasted},
      {"the paste undone", second - 10 * 1001, second - 10 * 1001 + pasted.size(), ""},
      {"the ten lines back", 11, 11, std::string(record, 0, 10 * 1001)},
  };
  Client edited(437);
  edited.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", kUri}, {"languageId", "tavrelh-help"}, {"version", 1}, {"text", text.s}}}});
  const json opened = edited.published()["params"]["diagnostics"];
  const auto has = [](const json& diagnostics, const char* code) {
    return std::any_of(diagnostics.begin(), diagnostics.end(), [&](const json& d) { return d["code"] == code; });
  };
  ASSERT_EQ(opened.size(), 451u);
  EXPECT_TRUE(has(opened, "store-near-limit"));
  long version = 1;
  for (const Step& step : steps) {
    const json change = {{"range", {{"start", text.position(step.from)}, {"end", text.position(step.to)}}},
                         {"text", step.put}};
    edited.notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", ++version}}},
                                             {"contentChanges", json::array({change})}});
    text.s.replace(step.from, step.to - step.from, step.put);
    Client whole(437);
    whole.notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", kUri}, {"languageId", "tavrelh-help"}, {"version", 1}, {"text", text.s}}}});
    const json want = whole.published()["params"]["diagnostics"];
    ASSERT_EQ(edited.published()["params"]["diagnostics"], want) << step.what;
    EXPECT_EQ(has(want, "refused"), step.put == pasted) << step.what;
    EXPECT_EQ(has(want, "store-near-limit"), !step.put.empty()) << step.what;
  }
}

// A text too wide in each of 30 records: 30 findings.
std::string thirty_findings() {
  std::string s;
  for (int i = 1; i <= 30; ++i) s += "1," + std::to_string(i) + ",1\r\n5,10,3,8\r\nA line far too wide\r\n\x01\r\n";
  return s;
}

TEST(LspCap, TheLastDiagnosticShownSaysHowManyMoreThereAre) {
  struct Cap {
    json options;
    std::size_t shown;  // diagnostics published
  };
  for (const Cap& c :
       {Cap{json::object(), 30}, Cap{{{"maxDiagnostics", 10}}, 10}, Cap{{{"maxDiagnostics", 0}}, 30},
        Cap{{{"maxDiagnostics", 30}}, 30}, Cap{{{"maxDiagnostics", 1}}, 1}, Cap{{{"maxDiagnostics", "ten"}}, 30}}) {
    Client client(437, c.options);
    client.notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", kUri}, {"languageId", "tavrelh-help"}, {"version", 1}, {"text", thirty_findings()}}}});
    const json diagnostics = client.published()["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), c.shown) << c.options;
    if (c.shown == 30) {
      EXPECT_EQ(diagnostics.back()["code"], "text-too-wide") << c.options;
      continue;
    }
    const json& note = diagnostics.back();
    const std::size_t more = 30 - (c.shown - 1);
    EXPECT_FALSE(note.contains("code")) << note;
    EXPECT_EQ(note["severity"], 2) << note;  // as severe as the worst left out: warnings
    EXPECT_EQ(note["message"], std::to_string(more) + " more findings (" + std::to_string(more) +
                                   " warnings) after the first " + std::to_string(c.shown - 1) +
                                   " are not shown here: run `tavrelh check EDIT.hlp` to see them all");
    // It stands where the first finding left out stands: record c.shown's
    // text line.
    EXPECT_EQ(note["range"]["start"]["line"], 4 * (c.shown - 1) + 2) << note;
  }
}

// The default cap, on a document of more findings than it.
TEST(LspCap, ByDefaultAThousandAreShown) {
  std::string s;
  for (int i = 1; i <= 1200; ++i) s += "1," + std::to_string(i) + ",1\r\n5,10,3,8\r\nA line far too wide\r\n\x01\r\n";
  Client client(437, json::object());
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", kUri}, {"languageId", "tavrelh-help"}, {"version", 1}, {"text", s}}}});
  const json diagnostics = client.published()["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1000u);
  EXPECT_EQ(diagnostics[998]["code"], "text-too-wide");
  EXPECT_NE(diagnostics[999]["message"].get<std::string>().find("201 more findings (201 warnings)"), std::string::npos)
      << diagnostics[999];
}

}  // namespace
