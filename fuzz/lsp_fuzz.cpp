// lsp_fuzz.cpp - the language server over arbitrary input. The first byte
// picks the form: arbitrary bytes fed as they come, in blocks of a size
// the input gives (framing, JSON and JSON-RPC faults); or a sequence of
// messages after an initialize, one per piece of the input between 0xFE
// bytes (so that a document's text may hold any line ends), each piece
// either sent as it is (when it is JSON) or made into a didOpen, didChange,
// hover, documentSymbol, foldingRange, codeAction, shutdown or exit with
// the piece's bytes as the document's text or positions (every help source
// and position the checks, the drawing and the position mapping meet).
// Besides not crashing, everything the server writes is a framed message
// of JSON with "jsonrpc": "2.0", and an answer holds a result or an error.
// A third form edits one document: the first piece is its text, each
// later one an edit (where, how much, what), sent as a range; after each,
// the diagnostics must be those of a server that opened the new text whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/code_page.h"
#include "tool/lsp/server.h"

namespace {

using nlohmann::json;

// Checks each framed message of `out` and empties it.
void check_output(std::string& out) {
  std::size_t at = 0;
  while (at < out.size()) {
    constexpr std::string_view kPrefix = "Content-Length: ";
    if (out.compare(at, kPrefix.size(), kPrefix) != 0) std::abort();
    const std::size_t end = out.find("\r\n\r\n", at);
    if (end == std::string::npos) std::abort();
    const std::size_t len = std::stoul(out.substr(at + kPrefix.size(), end - at - kPrefix.size()));
    if (end + 4 + len > out.size()) std::abort();
    const json m = json::parse(out.substr(end + 4, len), nullptr, false);
    if (m.is_discarded() || !m.is_object() || m.value("jsonrpc", "") != "2.0") std::abort();
    if (!m.contains("method") && m.contains("result") == m.contains("error")) std::abort();
    at = end + 4 + len;
  }
  out.clear();
}

std::string framed(const json& message) {
  const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The bytes as characters U+0000 to U+00FF, with 0xFF as a character
// outside the BMP (two UTF-16 units), in UTF-8.
std::string as_text(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0xFF) {
      out += "\xf0\x9d\x84\x9e";
    } else if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// A message made from one line of the input: its first byte picks the
// kind, the rest is the text or gives the numbers.
json message_of(std::string_view line, long& id, long& version) {
  const std::string uri = "file:///f/A.hlp";
  const json doc = {{"uri", uri}};
  const auto number = [&](std::size_t i) -> long {
    return i < line.size() ? static_cast<long>(static_cast<unsigned char>(line[i])) - 8 : 0;
  };
  const json position = {{"line", number(1)}, {"character", number(2)}};
  const std::string_view rest = line.empty() ? line : line.substr(1);
  switch (line.empty() ? 0 : static_cast<unsigned char>(line[0]) % 9) {
    case 0:
      return {{"jsonrpc", "2.0"},
              {"method", "textDocument/didOpen"},
              {"params",
               {{"textDocument",
                 {{"uri", uri}, {"languageId", "tavrelh"}, {"version", ++version}, {"text", as_text(rest)}}}}}};
    case 1:
      return {{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params",
               {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                {"contentChanges", json::array({{{"text", as_text(rest)}}})}}}};
    case 2:
      return {{"jsonrpc", "2.0"},
              {"id", ++id},
              {"method", "textDocument/hover"},
              {"params", {{"textDocument", doc}, {"position", position}}}};
    case 3:
      return {{"jsonrpc", "2.0"},
              {"id", ++id},
              {"method", "textDocument/documentSymbol"},
              {"params", {{"textDocument", doc}}}};
    case 4:
      return {{"jsonrpc", "2.0"},
              {"id", ++id},
              {"method", "textDocument/foldingRange"},
              {"params", {{"textDocument", doc}}}};
    case 5:
      return {{"jsonrpc", "2.0"},
              {"id", ++id},
              {"method", "textDocument/codeAction"},
              {"params",
               {{"textDocument", doc},
                {"range", {{"start", position}, {"end", {{"line", number(3)}, {"character", number(4)}}}}},
                {"context", {{"diagnostics", json::array()}}}}}};
    case 6:
      // A ranged change: the range from the line's numbers.
      return {
          {"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", ++version}}},
            {"contentChanges",
             json::array({{{"range", {{"start", position}, {"end", {{"line", number(3)}, {"character", number(4)}}}}},
                           {"text", as_text(line.substr(std::min<std::size_t>(5, line.size())))}}})}}}};
    case 7:
      return {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "shutdown"}};
    default:
      return {{"jsonrpc", "2.0"},
              {"method", line.size() > 1 && line[1] == 'x' ? "exit" : "textDocument/didClose"},
              {"params", {{"textDocument", doc}}}};
  }
}

// The messages of `out` (checked as check_output checks them), emptied.
std::vector<json> messages_of(std::string& out) {
  std::vector<json> messages;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find("\r\n\r\n", at);
    const std::size_t len = std::stoul(out.substr(at + 16, end - at - 16));
    messages.push_back(json::parse(out.substr(end + 4, len)));
    at = end + 4 + len;
  }
  check_output(out);
  return messages;
}

json published(std::string& out) {
  json last;
  for (json& m : messages_of(out)) {
    if (m.value("method", "") == "textDocument/publishDiagnostics") last = std::move(m["params"]["diagnostics"]);
  }
  return last;
}

// The LSP position of a byte of UTF-8 text, lines ended by LF, CR LF or a
// CR alone, columns in UTF-16, UTF-8 or UTF-32 units.
json position_in(std::string_view text, std::size_t at, int units) {
  long line = 0;
  long column = 0;
  for (std::size_t i = 0; i < at;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++line, column = 0, ++i;
    } else if (c == '\r') {
      ++i;
    } else {
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      column += units == 1 ? static_cast<long>(len) : units == 2 ? 1 : len == 4 ? 2 : 1;
      i += len;
    }
  }
  return {{"line", line}, {"character", column}};
}

// Where a position can stand: not inside a character nor between CR and LF.
std::size_t boundary(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() &&
         ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 || (text[at - 1] == '\r' && text[at] == '\n'))) {
    --at;
  }
  return at;
}

void edit_and_compare(int code_page, int units, std::string_view input) {
  static const char* const kUnits[] = {"utf-16", "utf-8", "utf-32"};
  const auto open_server = [&](std::string& out) {
    std::unique_ptr<tool::lsp::Server> server =
        tool::lsp::Server::open(code_page, [&out](std::string_view m) { out.append(m); });
    if (!server) std::abort();
    server->feed(framed({{"jsonrpc", "2.0"},
                         {"id", 0},
                         {"method", "initialize"},
                         {"params",
                          {{"capabilities", {{"general", {{"positionEncodings", {kUnits[units]}}}}}},
                           {"initializationOptions", {{"maxDiagnostics", 0}}}}}}));
    return server;
  };
  const std::string uri = "file:///f/A.hlp";
  const auto did_open = [&](const std::string& text) {
    return framed(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", uri}, {"languageId", "tavrelh"}, {"version", 1}, {"text", text}}}}}});
  };
  std::size_t at = std::min(input.find('\xFE'), input.size());
  std::string text = as_text(input.substr(0, at));
  std::string out;
  std::unique_ptr<tool::lsp::Server> edited = open_server(out);
  edited->feed(did_open(text));
  (void)published(out);
  for (long version = 2; at < input.size(); ++version) {
    const std::size_t end = std::min(input.find('\xFE', at + 1), input.size());
    const std::string_view piece = input.substr(at + 1, end - at - 1);
    at = end;
    // Two bytes place the edit (a share of the text's length each), the
    // rest is what it puts in.
    const auto share = [&](std::size_t i) { return i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0; };
    const std::size_t from = boundary(text, text.size() * share(0) / 255);
    const std::size_t to = std::max(from, boundary(text, from + share(1) % 64));
    const std::string put = as_text(piece.substr(std::min<std::size_t>(2, piece.size())));
    const json change = {{"range", {{"start", position_in(text, from, units)}, {"end", position_in(text, to, units)}}},
                         {"text", put}};
    text.replace(from, to - from, put);
    edited->feed(framed(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params",
          {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", json::array({change})}}}}));
    std::string whole_out;
    std::unique_ptr<tool::lsp::Server> whole = open_server(whole_out);
    whole->feed(did_open(text));
    if (published(out) != published(whole_out)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string out;
  std::unique_ptr<tool::lsp::Server> server =
      tool::lsp::Server::open(data[0] & 2 ? platform::kCodePageUtf8 : 437, [&](std::string_view m) { out.append(m); });
  if (!server) std::abort();
  if ((data[0] & 1) == 0) {
    // Raw bytes, in blocks of 1 to 64 bytes as the first byte's high bits say.
    const std::size_t block = (data[0] >> 2) + 1;
    for (std::size_t at = 0; at < input.size(); at += block) {
      if (!server->feed(input.substr(at, block))) break;
      check_output(out);
    }
    check_output(out);
    return 0;
  }
  if (data[0] & 32) {
    edit_and_compare(data[0] & 2 ? platform::kCodePageUtf8 : 437, ((data[0] >> 2) & 3) % 3, input);
    return 0;
  }
  const char* units[] = {"utf-16", "utf-8", "utf-32", "utf-7"};
  bool going = server->feed(framed(
      {{"jsonrpc", "2.0"},
       {"id", 0},
       {"method", "initialize"},
       {"params",
        {{"capabilities",
          {{"general", {{"positionEncodings", {units[(data[0] >> 2) & 3]}}}},
           {"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", (data[0] & 16) != 0}}}}}}}}}}));
  long id = 0;
  long version = 0;
  for (std::size_t at = 0; going && at <= input.size();) {
    const std::size_t lf = std::min(input.find('\xFE', at), input.size());
    const std::string_view line = input.substr(at, lf - at);
    at = lf + 1;
    const json sent = json::parse(line, nullptr, false);
    going = server->feed(sent.is_discarded() || line.empty() ? framed(message_of(line, id, version)) : framed(sent));
    check_output(out);
  }
  return 0;
}
