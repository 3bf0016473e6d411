// tool_lsp_test.cpp - `tavrelh lsp` from a client that speaks JSON-RPC to
// the real program over pipes: the lifecycle, diagnostics on open and
// change, hover, symbols, folding, code actions whose edits are applied and
// checked again, positions in UTF-16 and UTF-8, and malformed input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "support/case_names.h"
#include "support/tool_fixture.h"

namespace {

using nlohmann::json;
using namespace tool_tests;

// The server as a child process: its standard input and output are pipes
// held here; its standard error goes into a file of the test's directory.
class LspClient {
 public:
  explicit LspClient(const std::vector<std::string>& extra_args = {}, const std::string& err_path = "/dev/null") {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv = {TAVRELH_PATH, "lsp"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) ::dup2(err, 2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LspClient() {
    close_input();
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(to_, bytes.data(), bytes.size());
      ASSERT_GT(n, 0) << "the server no longer reads";
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void send(const json& message) {
    const std::string body = message.dump();
    send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Sends a request and waits for its answer (notifications before it are
  // kept for next_notification).
  json request(const std::string& method, const json& params = json::object()) {
    const int id = ++last_id_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    return answer_to(id);
  }
  json answer_to(const json& id) {
    for (;;) {
      json m = next_message();
      if (m.is_null()) return m;
      if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
      notifications_.push_back(std::move(m));
    }
  }
  // The next message with this method that the server sent.
  json notification(const std::string& method) {
    for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
      if ((*it)["method"] == method) {
        json m = std::move(*it);
        notifications_.erase(it);
        return m;
      }
    }
    for (;;) {
      json m = next_message();
      if (m.is_null() || m["method"] == method) return m;
      notifications_.push_back(std::move(m));
    }
  }

  void initialize(const json& capabilities = {
                      {"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}) {
    const json r =
        request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
    ASSERT_TRUE(r.contains("result")) << r;
    notify("initialized", json::object());
  }
  void open(const std::string& uri, const std::string& text, int version = 1) {
    notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "tavrelh-help"}, {"version", version}, {"text", text}}}});
  }

  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // The exit status once the server has ended (within 10 seconds), -1 else.
  // With keep_input the server must end by itself, its input still open.
  int wait_exit(bool keep_input = false) {
    if (!keep_input) close_input();
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return -1;
  }

 private:
  // Reads until one whole message has come; null after 10 seconds or at
  // the end of the output.
  json next_message() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t len = std::stoul(buffer_.substr(buffer_.find(':') + 1));
        if (buffer_.size() >= end + 4 + len) {
          const std::string body = buffer_.substr(end + 4, len);
          buffer_.erase(0, end + 4 + len);
          return json::parse(body);
        }
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ADD_FAILURE() << "no message from the server within 10 seconds";
        return nullptr;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int to_ = -1;
  int from_ = -1;
  int last_id_ = 0;
  std::string buffer_;
  std::vector<json> notifications_;
};

const std::string kUri = "file:///work/SHOP.hlp";

// Two mistakes: a key of two numbers (line 1) and a text line too wide for
// its window (line 7).
const std::string kTwoMistakes =
    "1,2 Customer\r\n5,10,4,30\r\nType the customer\r\nnumber here.\r\n\x01\r\n"
    "1,2,2 Name\r\n5,10,3,20\r\nFull name, surname first.\r\n\x01\r\n";

// The 0-based lines and codes of a publishDiagnostics notification.
std::vector<std::pair<long, std::string>> lines_and_codes(const json& published) {
  std::vector<std::pair<long, std::string>> out;
  for (const json& d : published["params"]["diagnostics"]) {
    out.emplace_back(d["range"]["start"]["line"].get<long>(), d["code"].get<std::string>());
  }
  return out;
}

// The text with LSP TextEdits applied; positions in UTF-16 code units of
// lines ended by LF (the texts of these tests are ASCII but for byte 1).
std::string apply_edits(std::string text, const json& edits) {
  const auto offset = [&](const json& p) {
    std::size_t at = 0;
    for (long line = 0; line < p["line"].get<long>(); ++line) at = text.find('\n', at) + 1;
    return at + p["character"].get<std::size_t>();
  };
  std::vector<json> sorted(edits.begin(), edits.end());
  // The last edit first, so that the earlier offsets stay right.
  std::sort(sorted.begin(), sorted.end(),
            [&](const json& a, const json& b) { return offset(a["range"]["start"]) > offset(b["range"]["start"]); });
  for (const json& e : sorted) {
    const std::size_t from = offset(e["range"]["start"]);
    text.replace(from, offset(e["range"]["end"]) - from, e["newText"].get<std::string>());
  }
  return text;
}

TEST(LspServer, InitializeTellsTheCapabilities) {
  LspClient client;
  const json r = client.request("initialize", {{"processId", nullptr}, {"capabilities", json::object()}});
  const json& caps = r["result"]["capabilities"];
  EXPECT_EQ(caps["positionEncoding"], "utf-16");
  EXPECT_EQ(caps["textDocumentSync"]["change"], 2);  // ranges of the text
  EXPECT_EQ(caps["hoverProvider"], true);
  EXPECT_EQ(caps["documentSymbolProvider"], true);
  EXPECT_EQ(caps["foldingRangeProvider"], true);
  EXPECT_EQ(caps["codeActionProvider"]["codeActionKinds"], json::array({"quickfix"}));
  EXPECT_EQ(r["result"]["serverInfo"]["name"], "tavrelh");
  EXPECT_TRUE(client.request("shutdown")["result"].is_null());
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(true), 0);
}

TEST(LspServer, DiagnosticsOnOpenAndOnChangeWithTheVersion) {
  LspClient client;
  client.initialize();
  client.open(kUri, kTwoMistakes, 7);
  const json opened = client.notification("textDocument/publishDiagnostics");
  EXPECT_EQ(opened["params"]["uri"], kUri);
  EXPECT_EQ(opened["params"]["version"], 7);
  using Placed = std::vector<std::pair<long, std::string>>;
  EXPECT_EQ(lines_and_codes(opened), (Placed{{0, "key-not-numbers"}, {7, "text-too-wide"}}));
  const json& first = opened["params"]["diagnostics"][0];
  EXPECT_EQ(first["severity"], 1);
  EXPECT_EQ(first["source"], "tavrelh");
  EXPECT_NE(first["message"].get<std::string>().find("1,2"), std::string::npos) << first;
  // text-too-wide points at the first column past the window's inside
  // (18 columns inside: the 19th character) and runs to the line's end.
  const json& wide = opened["params"]["diagnostics"][1];
  EXPECT_EQ(wide["range"]["start"]["character"], 18) << wide;
  EXPECT_EQ(wide["range"]["end"]["character"], 25) << wide;

  std::string mended = kTwoMistakes;
  mended.replace(0, 3, "1,2,1");
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 8}}},
                                           {"contentChanges", json::array({{{"text", mended}}})}});
  const json changed = client.notification("textDocument/publishDiagnostics");
  EXPECT_EQ(changed["params"]["version"], 8);
  EXPECT_EQ(lines_and_codes(changed), (Placed{{7, "text-too-wide"}}));

  client.notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
  EXPECT_TRUE(client.notification("textDocument/publishDiagnostics")["params"]["diagnostics"].empty());
  client.request("shutdown");
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

// A character that the code page lacks is saved as something else: named
// where it stands, in the client's units (UTF-16: the emoji takes two).
TEST(LspServer, ACharacterTheCodePageLacksIsNamed) {
  LspClient client;
  client.initialize();
  client.open(kUri, "1,1,1 A\n5,10,3,8\n\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9x\n\x01\n", 1);
  const json opened = client.notification("textDocument/publishDiagnostics");
  using Placed = std::vector<std::pair<long, std::string>>;
  EXPECT_EQ(lines_and_codes(opened), (Placed{{2, "not-in-code-page"}, {2, "not-in-code-page"}})) << opened;
  const json& first = opened["params"]["diagnostics"][0];
  EXPECT_EQ(first["range"]["start"]["character"], 0) << first;
  EXPECT_EQ(first["message"], "character U+1F600 is not in code page 437: it is saved as '?'") << first;
  EXPECT_EQ(opened["params"]["diagnostics"][1]["range"]["start"]["character"], 2) << opened;
  client.request("shutdown");
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

TEST(LspServer, HoverDrawsTheWindowOfAKeyOrWindowLine) {
  LspClient client;
  client.initialize();
  client.open(kUri, kExample);
  const auto hover_at = [&](long line, long character) {
    return client.request("textDocument/hover", {{"textDocument", {{"uri", kUri}}},
                                                 {"position", {{"line", line}, {"character", character}}}});
  };
  for (const long line : {1L, 2L}) {  // the key line and the window line of 1,2,3
    const json r = hover_at(line, 3);
    const std::string md = r["result"]["contents"]["value"].get<std::string>();
    EXPECT_EQ(r["result"]["contents"]["kind"], "markdown");
    EXPECT_NE(md.find("**1,2,3**"), std::string::npos) << md;
    EXPECT_NE(md.find("5,10-8,39"), std::string::npos) << md;
    EXPECT_NE(md.find("2 lines, 31 bytes, longest line 17"), std::string::npos) << md;
    EXPECT_NE(md.find("```text\n"), std::string::npos) << md;
    // The window's top left corner in column 10 of its row, the text one
    // cell inside the frame.
    EXPECT_NE(md.find("\n          \xe2\x94\x8c\xe2\x94\x80"), std::string::npos) << md;
    EXPECT_NE(md.find("\xe2\x94\x82Type the customer "), std::string::npos) << md;
  }
  EXPECT_TRUE(hover_at(3, 0)["result"].is_null());  // a text line
  // A window wholly off the screen is said to be so, and nothing drawn.
  client.open("file:///work/OFF.hlp", "1,2,1\r\n30,1,3,10\r\nText.\r\n\x01\r\n");
  const std::string off = client.request(
      "textDocument/hover", {{"textDocument", {{"uri", "file:///work/OFF.hlp"}}},
                             {"position", {{"line", 0}, {"character", 0}}}})["result"]["contents"]["value"];
  EXPECT_NE(off.find("lies off the 80 x 25 screen"), std::string::npos) << off;
  EXPECT_EQ(off.find("```"), std::string::npos) << off;
  EXPECT_TRUE(hover_at(0, 0)["result"].is_null());  // the comment
}

TEST(LspServer, SymbolsAndFoldingRangesPerRecord) {
  LspClient client;
  client.initialize();
  client.open(kUri, kExample);
  const json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})["result"];
  ASSERT_EQ(symbols.size(), 2u) << symbols;
  EXPECT_EQ(symbols[0]["name"], "1,2,3");
  EXPECT_EQ(symbols[0]["detail"], "5,10-8,39 Customer number");
  EXPECT_EQ(symbols[0]["range"], json::parse(R"({"start":{"line":1,"character":0},"end":{"line":5,"character":1}})"));
  EXPECT_EQ(symbols[0]["selectionRange"]["end"]["character"], 5);
  EXPECT_EQ(symbols[1]["name"], "1,2,4");
  EXPECT_EQ(symbols[1]["range"]["start"]["line"], 6);
  EXPECT_EQ(symbols[1]["range"]["end"]["line"], 9);
  const json folds = client.request("textDocument/foldingRange", {{"textDocument", {{"uri", kUri}}}})["result"];
  EXPECT_EQ(folds, json::parse(
                       R"([{"startLine":1,"endLine":5,"kind":"region"},{"startLine":6,"endLine":9,"kind":"region"}])"));
}

TEST(LspServer, FlatSymbolsForAClientWithoutHierarchy) {
  LspClient client;
  client.initialize(json::object());
  client.open(kUri, kExample);
  const json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})["result"];
  ASSERT_EQ(symbols.size(), 2u) << symbols;
  EXPECT_EQ(symbols[1]["name"], "1,2,4");
  EXPECT_EQ(symbols[1]["location"]["uri"], kUri);
}

struct ActionCase {
  const char* name;
  std::string source;  // with LF line ends, as an editor may hold it
  std::string code;
  std::string title;
};

const ActionCase kActionCases[] = {
    {"BlankLineBetweenRecords", "1,2,1\n5,10,4,30\nText.\n\x01\n\n1,2,2\n5,10,4,30\nMore.\n\x01\n", "blank-line",
     "Delete the blank line"},
    {"TypedCaretA", "1,2,1\n5,10,4,30\nText.\n^A end of the text\n1,2,2\n5,10,4,30\nMore.\n\x01\n",
     "spelled-terminator", "Replace '^A' by the terminator byte 1 (Ctrl-A)"},
    {"MissingTerminator", "1,2,1\n5,10,4,30\nText.\n\x01\n1,2,2\n5,10,4,30\nMore.", "unfinished-record",
     "Add the terminator line at the end"},
};

class LspActions : public ToolTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(LspActions, TheEditAppliedPassesCheck) {
  const ActionCase& c = GetParam();
  LspClient client;
  client.initialize();
  client.open(kUri, c.source);
  const json published = client.notification("textDocument/publishDiagnostics");
  ASSERT_EQ(published["params"]["diagnostics"].size(), 1u) << published;
  ASSERT_EQ(published["params"]["diagnostics"][0]["code"], c.code);
  const json r = client.request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", kUri}}},
       {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 20}, {"character", 0}}}}},
       {"context", {{"diagnostics", published["params"]["diagnostics"]}}}});
  ASSERT_EQ(r["result"].size(), 1u) << r;
  const json& action = r["result"][0];
  EXPECT_EQ(action["title"], c.title);
  EXPECT_EQ(action["kind"], "quickfix");
  EXPECT_EQ(action["diagnostics"][0]["code"], c.code);
  const std::string fixed = apply_edits(c.source, action["edit"]["changes"][kUri]);
  write("FIXED.hlp", fixed);
  const RunResult check = tavrelh({"check", "FIXED.hlp"});
  EXPECT_EQ(check.status, 0) << testing_support::hex(fixed) << "\n" << check.out << check.err;
  // None where the cursor stands on a line without a fix.
  const json none =
      client.request("textDocument/codeAction",
                     {{"textDocument", {{"uri", kUri}}},
                      {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                      {"context", {{"diagnostics", json::array()}}}});
  EXPECT_TRUE(none["result"].empty()) << none;
  // Nor for a client that asks only for refactorings.
  const json refactor = client.request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", kUri}}},
       {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 20}, {"character", 0}}}}},
       {"context", {{"diagnostics", json::array()}, {"only", {"refactor"}}}}});
  EXPECT_TRUE(refactor["result"].empty()) << refactor;
}

INSTANTIATE_TEST_SUITE_P(Tool, LspActions, testing::ValuesIn(kActionCases), testing_support::CaseName());

TEST(LspServer, ColumnsCountTheClientsUnits) {
  // "é" is one byte of code page 437 and one UTF-16 unit; "𝄞" (U+1D11E) has
  // no byte in 437 and becomes '?', one byte: two UTF-16 units, four UTF-8
  // bytes, and a finding of its own after "é". The text is cut after 8
  // characters either way.
  const std::string text = "1,2,1\r\n5,10,3,10\r\n\xc3\xa9\xf0\x9d\x84\236abcdefghij\r\n\x01\r\n";
  struct Units {
    const char* offered;
    long lacking;
    long start;
    long end;
  };
  for (const Units& u : {Units{"utf-16", 1, 9, 13}, Units{"utf-8", 2, 12, 16}, Units{"utf-32", 1, 8, 12}}) {
    LspClient client;
    client.initialize({{"general", {{"positionEncodings", json::array({u.offered})}}}});
    client.open(kUri, text);
    const json published = client.notification("textDocument/publishDiagnostics");
    ASSERT_EQ(published["params"]["diagnostics"].size(), 2u) << u.offered << published;
    EXPECT_EQ(published["params"]["diagnostics"][0]["code"], "not-in-code-page");
    EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["start"]["character"], u.lacking) << u.offered;
    const json& range = published["params"]["diagnostics"][1]["range"];
    EXPECT_EQ(range["start"]["character"], u.start) << u.offered;
    EXPECT_EQ(range["end"]["character"], u.end) << u.offered;
  }
}

TEST(LspServer, MalformedInputIsAnsweredAndTheServerGoesOn) {
  LspClient client;
  // Before initialize, a request is refused.
  EXPECT_EQ(client.request("textDocument/hover", json::object())["error"]["code"], -32002);
  client.initialize();
  const auto error_of_raw = [&](const std::string& raw) {
    client.send_raw(raw);
    return client.answer_to(nullptr)["error"]["code"];
  };
  const auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  EXPECT_EQ(error_of_raw(framed("{not json")), -32700);
  EXPECT_EQ(error_of_raw(framed("[1,2]")), -32600);
  EXPECT_EQ(error_of_raw(framed(R"({"jsonrpc":"2.0","id":{"a":1},"method":"x"})")), -32600);
  // Nested a million levels deep: refused before anything goes down it.
  EXPECT_EQ(error_of_raw(framed(R"({"jsonrpc":"2.0","id":1,"method":"x","params":{"a":)" + std::string(1000000, '[') +
                                std::string(1000000, ']') + "}}")),
            -32700);
  EXPECT_EQ(error_of_raw("Content-Type: x\r\n\r\n"), -32700);              // no Content-Length
  EXPECT_EQ(error_of_raw("Content-Length: 12x\r\n\r\n"), -32700);          // not a number
  EXPECT_EQ(error_of_raw("Content-Length: 99999999999\r\n\r\n"), -32700);  // too large: skipped
  // The body of 99999999999 bytes is being skipped; the server answers
  // again once a new client takes over. Here: the ones before it.
  LspClient fresh;
  fresh.initialize();
  struct Bad {
    json message;
    int code;
  };
  const Bad bads[] = {
      {{{"id", 1}, {"method", "shutdown"}}, -32600},             // no jsonrpc
      {{{"jsonrpc", "2.0"}, {"id", 2}}, -32600},                 // no method
      {{{"jsonrpc", "2.0"}, {"id", 3}, {"method", 4}}, -32600},  // a method that is no string
      {{{"jsonrpc", "2.0"}, {"id", 4}, {"method", "no/such"}}, -32601},
      {{{"jsonrpc", "2.0"}, {"id", 5}, {"method", "textDocument/hover"}, {"params", {{"textDocument", 1}}}}, -32602},
      {{{"jsonrpc", "2.0"},
        {"id", 6},
        {"method", "textDocument/hover"},
        {"params",
         {{"textDocument", {{"uri", "file:///not/open.hlp"}}}, {"position", {{"line", 0}, {"character", 0}}}}}},
       -32602},
      {{{"jsonrpc", "2.0"},
        {"id", 7},
        {"method", "textDocument/hover"},
        {"params", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 1.5}, {"character", 0}}}}}},
       -32602},
      {{{"jsonrpc", "2.0"}, {"id", "eight"}, {"method", "initialize"}, {"params", json::object()}}, -32600},  // twice
  };
  fresh.open(kUri, kExample);
  for (const Bad& b : bads) {
    fresh.send(b.message);
    const json answer = fresh.answer_to(b.message["id"]);
    EXPECT_EQ(answer["error"]["code"], b.code) << b.message << " -> " << answer;
  }
  // A notification with bad params is logged, and the server goes on.
  fresh.notify("textDocument/didOpen", {{"textDocument", {{"uri", 5}}}});
  EXPECT_EQ(fresh.notification("window/logMessage")["params"]["type"], 1);
  EXPECT_TRUE(fresh.request("shutdown")["result"].is_null());
  EXPECT_EQ(fresh.request("textDocument/hover", json::object())["error"]["code"], -32600);  // after shutdown
  fresh.notify("exit", nullptr);
  EXPECT_EQ(fresh.wait_exit(), 0);
}

TEST(LspServer, ExitStatusSaysWhetherShutdownCameFirst) {
  {
    LspClient client;
    client.initialize();
    client.notify("exit", nullptr);
    EXPECT_EQ(client.wait_exit(true), 1);
  }
  {
    LspClient client;  // the input ends without exit
    client.initialize();
    EXPECT_EQ(client.wait_exit(), 1);
  }
  {
    LspClient client;  // shutdown, then the input ends
    client.initialize();
    client.request("shutdown");
    EXPECT_EQ(client.wait_exit(), 0);
  }
  {
    LspClient client;  // "params": null, as some clients send it
    client.initialize();
    client.send({{"jsonrpc", "2.0"}, {"id", 9}, {"method", "shutdown"}, {"params", nullptr}});
    EXPECT_TRUE(client.answer_to(9).contains("result"));
    client.send({{"jsonrpc", "2.0"}, {"method", "exit"}, {"params", nullptr}});
    EXPECT_EQ(client.wait_exit(true), 0);
  }
}

}  // namespace
