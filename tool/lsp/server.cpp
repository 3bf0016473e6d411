// server.cpp - the messages of the language server: JSON-RPC checks, the
// lifecycle, and the requests and notifications it knows.
#include "tool/lsp/server.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "tool/lsp/features.h"

#ifndef TAVREL_VERSION
#error "TAVREL_VERSION is set by the build (the project's version)"
#endif

namespace tool::lsp {

using nlohmann::json;

namespace {

// JSON-RPC 2.0 and LSP error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// LSP TextDocumentSyncKind.Incremental, MessageType.Error.
constexpr int kSyncIncremental = 2;
constexpr int kMessageError = 1;

// An answer written as JSON text is kept for its document's version up to
// this size; a bigger one is written again when it is asked for again.
constexpr std::size_t kKeptAnswerLen = std::size_t{16} << 20;

// A request that fails with this error.
struct RpcError {
  int code;
  std::string message;
};

// The value at a path of object keys; nullptr when a step is missing or
// no object.
const json* at_path(const json& value, std::initializer_list<const char*> keys) {
  const json* at = &value;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    const auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// An integer of the params; a fraction or a number out of range is no
// line, column or version.
long integer(const json& value) {
  // (The value is named by its type, never written out: it may be nested
  // deeper than a recursive writer should go.)
  if (!value.is_number_integer())
    throw RpcError{kInvalidParams, std::string("an integer expected, not ") + value.type_name()};
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t{LONG_MAX}) return LONG_MAX;
  return value.get<long>();
}

Position position_from(const json& p) { return {integer(p.at("line")), integer(p.at("character"))}; }

// Arrays and objects nested deeper than this are refused before the JSON is
// parsed: copying, comparing or writing a JSON value goes down it
// recursively, and a message of LSP nests a few levels.
constexpr int kMaxDepth = 256;

// Whether the JSON text nests its arrays and objects at most kMaxDepth
// deep (brackets inside strings do not count).
bool nests_within_limit(std::string_view body) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The units of the client's first position encoding that the server knows;
// UTF-16, which every client knows, when it offers none.
PositionEncoding choose_units(const json& params, std::string& name) {
  name = "utf-16";
  const json* offered = at_path(params, {"capabilities", "general", "positionEncodings"});
  if (offered == nullptr || !offered->is_array()) return PositionEncoding::kUtf16;
  for (const json& e : *offered) {
    if (!e.is_string()) continue;
    const std::string& s = e.get_ref<const std::string&>();
    name = s;
    if (s == "utf-8") return PositionEncoding::kUtf8;
    if (s == "utf-16") return PositionEncoding::kUtf16;
    if (s == "utf-32") return PositionEncoding::kUtf32;
  }
  name = "utf-16";
  return PositionEncoding::kUtf16;
}

}  // namespace

std::unique_ptr<Server> Server::open(int code_page, Send send) {
  std::unique_ptr<CodePageEncoder> encoder = CodePageEncoder::open(code_page);
  std::unique_ptr<TextDecoder> decoder = TextDecoder::open(code_page);
  if (!encoder || !decoder) return nullptr;
  return std::unique_ptr<Server>(new Server(std::move(encoder), std::move(decoder), std::move(send)));
}

bool Server::feed(std::string_view bytes) {
  frames_.feed(bytes);
  while (!exited_) {
    std::optional<Frame> frame = frames_.next();
    if (!frame) break;
    if (frame->kind == Frame::kFault) {
      reply_error(nullptr, kParseError, frame->body);
    } else {
      message(std::move(frame->body));
    }
  }
  return !exited_;
}

void Server::write(const json& message) {
  // A message that quotes bytes no code page decoding made UTF-8 of gets
  // U+FFFD in their place rather than no message at all.
  write_text(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::write_text(std::string_view body) {
  send_("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
}

void Server::reply(const json& id, const json& result) { write({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

void Server::reply_text(const json& id, const Producer& produce, std::string* keep) {
  const std::string head = "{\"id\":" + id.dump() + ",\"jsonrpc\":\"2.0\",\"result\":";
  constexpr std::string_view kTail = "}";
  const auto send_whole = [&](std::string_view result) {
    send_("Content-Length: " + std::to_string(head.size() + result.size() + kTail.size()) + "\r\n\r\n" + head);
    send_(result);
    send_(kTail);
  };
  if (keep != nullptr && !keep->empty()) return send_whole(*keep);
  // The length first, for the header; then the text itself, kept or sent
  // as it is written, never held whole when it is big.
  std::size_t len = 0;
  produce([&](std::string_view piece) { len += piece.size(); });
  if (keep != nullptr && len <= kKeptAnswerLen) {
    keep->reserve(len);
    produce([&](std::string_view piece) { keep->append(piece); });
    return send_whole(*keep);
  }
  send_("Content-Length: " + std::to_string(head.size() + len + kTail.size()) + "\r\n\r\n" + head);
  produce([&](std::string_view piece) { send_(piece); });
  send_(kTail);
}

void Server::reply_error(const json& id, int code, const std::string& text) {
  write({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

void Server::log(const std::string& text) {
  write(
      {{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", kMessageError}, {"message", text}}}});
}

void Server::message(std::string body) {
  if (!nests_within_limit(body)) {
    return reply_error(nullptr, kParseError, "the body nests deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  const json msg = json::parse(body, nullptr, false);
  // A document's text is held once more in the parsed message: the body
  // goes first.
  body = std::string();
  if (msg.is_discarded()) return reply_error(nullptr, kParseError, "the body is not JSON");
  if (!msg.is_object()) return reply_error(nullptr, kInvalidRequest, "a message is a JSON object");
  const auto id_at = msg.find("id");
  const bool has_id = id_at != msg.end();
  if (has_id && !id_at->is_string() && !id_at->is_number_integer() && !id_at->is_null()) {
    return reply_error(nullptr, kInvalidRequest, "the id is neither a number nor a string");
  }
  const json id = has_id ? *id_at : json(nullptr);
  const auto version = msg.find("jsonrpc");
  if (version == msg.end() || *version != "2.0") return reply_error(id, kInvalidRequest, "jsonrpc is not \"2.0\"");
  const auto method_at = msg.find("method");
  if (method_at == msg.end()) {
    // The client's answer to a request of ours: the server sends none.
    if (has_id && (msg.contains("result") || msg.contains("error"))) return;
    return reply_error(id, kInvalidRequest, "a message without a method");
  }
  if (!method_at->is_string()) return reply_error(id, kInvalidRequest, "the method is not a string");
  const std::string& method = method_at->get_ref<const std::string&>();
  const auto params_at = msg.find("params");
  // Some clients send "params": null where they mean none.
  static const json kNoParams = json::object();
  const json& params = params_at != msg.end() && !params_at->is_null() ? *params_at : kNoParams;
  if (!params.is_object() && !params.is_array())
    return reply_error(id, kInvalidRequest, "params is neither an object nor an array");
  try {
    // exit is a notification; sent as a request it ends the server all the same.
    if (!has_id || method == "exit") return notification(method, params);
    request(id, method, params);
  } catch (const RpcError& e) {
    if (has_id) return reply_error(id, e.code, e.message);
    log(method + ": " + e.message);
  } catch (const json::exception& e) {
    const std::string text = "invalid params: " + std::string(e.what());
    if (has_id) return reply_error(id, kInvalidParams, text);
    log(method + ": " + text);
  } catch (const std::exception& e) {
    if (has_id) return reply_error(id, kInternalError, e.what());
    log(method + ": " + e.what());
  }
}

void Server::request(const json& id, const std::string& method, const json& params) {
  if (state_ == State::kStarting && method != "initialize") {
    throw RpcError{kServerNotInitialized, "initialize comes first"};
  }
  if (state_ == State::kShutDown) throw RpcError{kInvalidRequest, "the server is shut down: only exit is left"};
  if (method == "initialize") {
    if (state_ != State::kStarting) throw RpcError{kInvalidRequest, "initialize was asked for before"};
    return reply(id, initialize(params));
  }
  if (method == "shutdown") {
    state_ = State::kShutDown;
    return reply(id, nullptr);
  }
  if (method == "textDocument/hover") {
    return reply(id, hover(document(params), position_from(params.at("position")), *decoder_));
  }
  if (method == "textDocument/documentSymbol") {
    const Document& doc = document(params);
    return reply_text(
        id, [&](const JsonPieces::Sink& out) { write_document_symbols(doc, hierarchical_symbols_, *decoder_, out); },
        &doc.kept_symbols());
  }
  if (method == "textDocument/foldingRange") {
    const Document& doc = document(params);
    return reply_text(
        id, [&](const JsonPieces::Sink& out) { write_folding_ranges(doc, out); }, &doc.kept_folds());
  }
  if (method == "textDocument/codeAction") {
    // Every action is a quick fix: a client that asks only for other kinds
    // gets none.
    if (const json* only = at_path(params, {"context", "only"}); only != nullptr && only->is_array()) {
      const bool quickfix =
          std::any_of(only->begin(), only->end(), [](const json& kind) { return kind == "quickfix" || kind == ""; });
      if (!quickfix) return reply(id, json::array());
    }
    const json& range = params.at("range");
    return reply(id, code_actions(document(params), position_from(range.at("start")).line,
                                  position_from(range.at("end")).line, *decoder_));
  }
  throw RpcError{kMethodNotFound, "no method " + method};
}

void Server::notification(const std::string& method, const json& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  // Before initialize and after shutdown, notifications are dropped.
  if (state_ != State::kRunning) return;
  if (method == "textDocument/didOpen") return open_document(params);
  if (method == "textDocument/didChange") return change_document(params);
  if (method == "textDocument/didClose") {
    const std::string& uri = params.at("textDocument").at("uri").get_ref<const std::string&>();
    documents_.erase(uri);
    write({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  }
  // Everything else ($/cancelRequest, initialized, didSave, ...) asks for
  // nothing the server does.
}

json Server::initialize(const json& params) {
  std::string units_name;
  units_ = choose_units(params, units_name);
  const json* hierarchical =
      at_path(params, {"capabilities", "textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
  hierarchical_symbols_ = hierarchical != nullptr && hierarchical->is_boolean() && hierarchical->get<bool>();
  // The most diagnostics a document shows; 0 shows them all. Another value
  // leaves the default.
  const json* max = at_path(params, {"initializationOptions", "maxDiagnostics"});
  if (max != nullptr && max->is_number_unsigned()) {
    max_diagnostics_ = static_cast<std::size_t>(std::min<std::uint64_t>(max->get<std::uint64_t>(), SIZE_MAX));
  }
  state_ = State::kRunning;
  return {{"capabilities",
           {{"positionEncoding", units_name},
            {"textDocumentSync", {{"openClose", true}, {"change", kSyncIncremental}}},
            {"hoverProvider", true},
            {"documentSymbolProvider", true},
            {"foldingRangeProvider", true},
            {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}}}},
          {"serverInfo", {{"name", "tavrelh"}, {"version", TAVREL_VERSION}}}};
}

void Server::open_document(const json& params) {
  const json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  auto doc = std::make_unique<Document>(uri, integer(item.at("version")), item.at("text").get_ref<const std::string&>(),
                                        *encoder_, *decoder_, units_);
  publish(*doc);
  documents_[uri] = std::move(doc);
}

void Server::change_document(const json& params) {
  const json& item = params.at("textDocument");
  const std::string& uri = item.at("uri").get_ref<const std::string&>();
  const auto it = documents_.find(uri);
  if (it == documents_.end()) throw RpcError{kInvalidParams, "document " + uri + " is not open"};
  const long version = integer(item.at("version"));
  // Every change is read before the first is made, so that a fault in one
  // leaves the text as it was.
  struct Change {
    const std::string* text;
    bool ranged;
    Position start;
    Position end;
  };
  std::vector<Change> changes;
  for (const json& change : params.at("contentChanges")) {
    Change c{&change.at("text").get_ref<const std::string&>(), false, {}, {}};
    // A range replaces the text between its ends; without one the change
    // is the whole text.
    if (const auto range = change.find("range"); range != change.end()) {
      c.ranged = true;
      c.start = position_from(range->at("start"));
      c.end = position_from(range->at("end"));
    }
    changes.push_back(c);
  }
  Document& doc = *it->second;
  try {
    for (const Change& c : changes) {
      if (c.ranged) {
        doc.replace(c.start, c.end, *c.text);
      } else {
        doc.replace_all(*c.text);
      }
    }
  } catch (const std::length_error& e) {
    // The changes made so far stand.
    doc.changed(version);
    publish(doc);
    throw RpcError{kInvalidParams, e.what()};
  }
  doc.changed(version);
  publish(doc);
}

void Server::publish(const Document& doc) {
  std::string body = "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"diagnostics\":";
  append_diagnostics(body, doc, *decoder_, max_diagnostics_);
  body += ",\"uri\":";
  append_json_string(body, doc.uri());
  body += ",\"version\":";
  append_json_number(body, doc.version());
  body += "}}";
  write_text(body);
}

const Document& Server::document(const json& params) const {
  const std::string& uri = params.at("textDocument").at("uri").get_ref<const std::string&>();
  const auto it = documents_.find(uri);
  if (it == documents_.end()) throw RpcError{kInvalidParams, "document " + uri + " is not open"};
  return *it->second;
}

}  // namespace tool::lsp
