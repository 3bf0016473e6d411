// framing.cpp - header blocks and bodies out of the bytes that came in.
#include "tool/lsp/framing.h"

#include <algorithm>
#include <charconv>

namespace tool::lsp {

namespace {

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The length that a header block gives, or why it gives none.
struct HeaderResult {
  std::optional<std::size_t> len;
  std::string fault;
};

// Where the last "Content-Length:" field of a line begins (the name in any
// case, blanks before the colon), or npos.
std::size_t length_field_at(std::string_view line) {
  constexpr std::string_view kName = "content-length";
  for (std::size_t at = line.size(); at >= kName.size(); --at) {
    const std::size_t start = at - kName.size();
    if (!equal_nocase(line.substr(start, kName.size()), kName)) continue;
    const std::string_view rest = trimmed(line.substr(at));
    if (!rest.empty() && rest.front() == ':') return start;
  }
  return std::string_view::npos;
}

// A Content-Length field starts the header anew, also after other bytes on
// its line: what comes before it in the block is the rest of a message that
// was framed wrong (a length shorter than its body, or one that was no
// number), and the message after it is still read.
HeaderResult parse_header(std::string_view block) {
  std::optional<std::size_t> len;
  std::string_view fault;
  while (!block.empty()) {
    const std::size_t lf = block.find('\n');
    std::string_view line = trimmed(block.substr(0, lf));
    block.remove_prefix(lf == std::string_view::npos ? block.size() : lf + 1);
    const std::size_t field = length_field_at(line);
    if (field == std::string_view::npos) {
      if (line.find(':') == std::string_view::npos && fault.empty()) fault = "header line without a colon";
      continue;
    }
    fault = {};
    line.remove_prefix(field);
    const std::string_view value = trimmed(line.substr(line.find(':') + 1));
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
      return {std::nullopt, "Content-Length is not a number"};
    }
    len = n;
  }
  if (!fault.empty()) return {std::nullopt, std::string(fault)};
  if (!len) return {std::nullopt, "header without Content-Length"};
  return {len, {}};
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
  // Room for the whole of a big body at once, once a good part of it has
  // come: a document's text of many megabytes arrives in small reads and
  // would otherwise be copied as the buffer grows.
  constexpr std::size_t kBigBody = std::size_t{1} << 20;
  if (body_len_ && pending_.size() - at_ + bytes.size() > kBigBody) pending_.reserve(at_ + *body_len_);
  pending_.append(bytes);
}

std::optional<Frame> FrameReader::read_header() {
  // Line ends between messages are passed over.
  while (at_ < pending_.size() && (pending_[at_] == '\r' || pending_[at_] == '\n')) ++at_;
  // The block ends at the first empty line.
  std::size_t end = std::string::npos;
  std::size_t body = 0;
  for (std::size_t lf = pending_.find('\n', at_); lf != std::string::npos; lf = pending_.find('\n', lf + 1)) {
    const std::size_t next = lf + 1;
    if (next < pending_.size() && pending_[next] == '\n') {
      end = lf, body = next + 1;
      break;
    }
    if (next + 1 < pending_.size() && pending_[next] == '\r' && pending_[next + 1] == '\n') {
      end = lf, body = next + 2;
      break;
    }
    if (next + 1 >= pending_.size()) break;
  }
  if (end == std::string::npos) {
    if (pending_.size() - at_ <= kMaxHeaderLen) return std::nullopt;
    pending_.clear();
    at_ = 0;
    return Frame{Frame::kFault, "header block longer than " + std::to_string(kMaxHeaderLen) + " bytes"};
  }
  const HeaderResult header = parse_header(std::string_view(pending_).substr(at_, end - at_));
  at_ = body;
  if (!header.len) return Frame{Frame::kFault, header.fault};
  if (*header.len > kMaxBodyLen) {
    skip_ = *header.len;
    return Frame{Frame::kFault, "a body of " + std::to_string(*header.len) + " bytes is larger than the " +
                                    std::to_string(kMaxBodyLen) + " that the server takes"};
  }
  body_len_ = *header.len;
  return std::nullopt;
}

std::optional<Frame> FrameReader::next() {
  for (;;) {
    if (skip_ > 0) {
      const std::size_t n = std::min(skip_, pending_.size() - at_);
      skip_ -= n;
      at_ += n;
      if (skip_ > 0) break;
    }
    if (body_len_) {
      if (pending_.size() - at_ < *body_len_) break;
      Frame frame{Frame::kMessage, {}};
      if (at_ + *body_len_ == pending_.size()) {
        // The body is all that came: the buffer is handed over, not copied
        // (a document's whole text may be in it).
        frame.body = std::move(pending_);
        frame.body.erase(0, at_);
        pending_ = std::string();
        at_ = 0;
      } else {
        frame.body = pending_.substr(at_, *body_len_);
        at_ += *body_len_;
      }
      body_len_.reset();
      return frame;
    }
    if (at_ == pending_.size()) break;
    if (std::optional<Frame> fault = read_header()) return fault;
    if (!body_len_) break;  // the header block is not whole yet
  }
  // What has been used is dropped once it is most of the buffer.
  if (at_ > 0 && at_ * 2 >= pending_.size()) {
    pending_.erase(0, at_);
    at_ = 0;
  }
  return std::nullopt;
}

}  // namespace tool::lsp
