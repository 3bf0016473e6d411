// server.h - the language server of help sources: JSON-RPC 2.0 messages
// in, answers and notifications out, by LSP 3.17's lifecycle (initialize
// first, shutdown, then exit). Every fault of the input is answered with a
// JSON-RPC error and never ends the server; only exit and the end of the
// input do. No I/O here: bytes are fed in and framed messages handed to
// `send`, a big one in several pieces one after the other.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tool/lsp/document.h"
#include "tool/lsp/features.h"
#include "tool/lsp/framing.h"
#include "tool/lsp/json_text.h"

namespace tool::lsp {

class Server {
 public:
  using Send = std::function<void(std::string_view framed_piece)>;

  // nullptr when the system cannot convert this code page.
  static std::unique_ptr<Server> open(int code_page, Send send);

  // Takes the next bytes of the input; false once the exit notification
  // has come (the rest is not read).
  bool feed(std::string_view bytes);
  // The exit status: 0 when shutdown was asked for before exit or the end
  // of the input, 1 else.
  int exit_status() const { return state_ == State::kShutDown ? 0 : 1; }

 private:
  enum class State { kStarting, kRunning, kShutDown };

  Server(std::unique_ptr<CodePageEncoder> encoder, std::unique_ptr<TextDecoder> decoder, Send send)
      : encoder_(std::move(encoder)), decoder_(std::move(decoder)), send_(std::move(send)) {}

  void message(std::string body);
  void request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  void notification(const std::string& method, const nlohmann::json& params);
  nlohmann::json initialize(const nlohmann::json& params);
  void open_document(const nlohmann::json& params);
  void change_document(const nlohmann::json& params);
  void publish(const Document& doc);
  const Document& document(const nlohmann::json& params) const;

  void write(const nlohmann::json& message);
  void write_text(std::string_view body);
  void reply(const nlohmann::json& id, const nlohmann::json& result);
  // A result written as JSON text by `produce`, in pieces, and kept in
  // `keep` (empty until then) when it is small enough.
  using Producer = std::function<void(const JsonPieces::Sink&)>;
  void reply_text(const nlohmann::json& id, const Producer& produce, std::string* keep);
  void reply_error(const nlohmann::json& id, int code, const std::string& text);
  void log(const std::string& text);

  std::unique_ptr<CodePageEncoder> encoder_;
  std::unique_ptr<TextDecoder> decoder_;
  Send send_;
  FrameReader frames_;
  State state_ = State::kStarting;
  bool exited_ = false;
  PositionEncoding units_ = PositionEncoding::kUtf16;
  bool hierarchical_symbols_ = false;
  std::size_t max_diagnostics_ = kDefaultMaxDiagnostics;
  std::map<std::string, std::unique_ptr<Document>> documents_;  // by URI
};

}  // namespace tool::lsp
