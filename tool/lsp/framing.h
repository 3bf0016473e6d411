// framing.h - the base protocol of LSP: messages as a header block
// ("Content-Length: N", other fields ignored, each line ended by CR LF or
// LF, the block ended by an empty line) and N bytes of JSON. Bytes come in
// as they arrive; whole messages and the faults of broken ones go out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tool::lsp {

// The largest body taken in. A longer one is skipped as it arrives, never
// held, and answered with an error.
constexpr std::size_t kMaxBodyLen = std::size_t{64} << 20;
// A header block without its end after this many bytes is dropped.
constexpr std::size_t kMaxHeaderLen = std::size_t{64} << 10;

struct Frame {
  enum Kind { kMessage, kFault } kind = kMessage;
  std::string body;  // the JSON of a message; for a fault, what was wrong
};

class FrameReader {
 public:
  void feed(std::string_view bytes);
  // The next whole message or fault; nullopt until more bytes have come.
  std::optional<Frame> next();

 private:
  std::optional<Frame> read_header();

  std::string pending_;
  std::size_t at_ = 0;                   // the first byte of pending_ not yet used
  std::optional<std::size_t> body_len_;  // after a header block: the body's length
  std::size_t skip_ = 0;                 // bytes of an oversized body still to drop
};

}  // namespace tool::lsp
