// text_stream.cpp - buffered text-mode reading and writing.
#include "platform/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

TextReader::TextReader(File file)
    : file_(std::move(file)), buf_(kBufferLen + kReadAhead), next_(buf_.data()), end_(next_), nul_(next_) {}

TextReader::TextReader(std::string_view bytes)
    : rest_(bytes), buf_(kBufferLen + kReadAhead), next_(buf_.data()), end_(next_), nul_(next_) {}

const char* TextReader::find_nul(const char* from) const {
  const void* nul = std::memchr(from, '\0', static_cast<std::size_t>(end_ - from));
  return nul == nullptr ? end_ : static_cast<const char*>(nul);
}

// Moves the bytes not yet handed out to the front of the buffer and reads
// more after them; false when nothing more could be read.
bool TextReader::fill() {
  if (ended_) return false;
  const auto kept = static_cast<std::size_t>(end_ - next_);
  std::memmove(buf_.data(), next_, kept);
  next_ = buf_.data();
  char* const to = buf_.data() + kept;
  end_ = to;
  const std::size_t room = room_len() - kept;
  std::size_t n = 0;
  if (!rest_.empty()) {
    n = std::min(rest_.size(), room);
    std::memcpy(to, rest_.data(), n);
    rest_.remove_prefix(n);
  } else if (file_.is_open()) {
    const long got = file_.read(to, room);
    if (got < 0) read_error_ = file_.last_error() != 0 ? file_.last_error() : EIO;
    n = got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  if (n == 0) {
    ended_ = true;
    nul_ = find_nul(next_);  // the bytes kept have moved
    return false;
  }
  // Byte 26 ends the input: nothing after it is ever read.
  if (const void* eot = std::memchr(to, kEndOfText, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(eot) - to);
    ended_ = true;
    rest_ = {};
    static_cast<void>(file_.close());  // nothing more is read from it
  }
  end_ += n;
  nul_ = find_nul(next_);
  return true;
}

// A line whose line feed is not among the bytes read: more are read after
// it until its line feed or the end of the input arrives.
LineStatus TextReader::read_line_across(std::string_view& line, std::size_t max_len) {
  // One byte beyond max_len is allowed: it may be the CR of a CR LF. The
  // buffer holds a line that long and at least one byte more, so that there
  // is always room to read on. (Growing it moves no line that is still
  // handed out: the last one ended with this call.)
  const std::size_t most = max_len + 1;
  if (room_len() <= most) {
    const auto kept = static_cast<std::size_t>(end_ - next_);
    std::vector<char> grown(most + 1 + kReadAhead);
    std::memcpy(grown.data(), next_, kept);
    const auto nul = static_cast<std::size_t>(nul_ - next_);
    buf_.swap(grown);
    next_ = buf_.data();
    end_ = next_ + kept;
    nul_ = next_ + nul;
  }
  for (;;) {
    const auto searched = static_cast<std::size_t>(end_ - next_);  // held, and without a line feed
    const char* const begin = next_;
    if (searched > most) {
      next_ += most;
      return hand_out(line, begin, next_, false, max_len);
    }
    if (!fill()) {
      if (end_ == next_) {
        line = {};
        line_has_nul_ = false;
        return LineStatus::kEnd;
      }
      const char* const held = next_;
      next_ = end_;
      return hand_out(line, held, end_, false, max_len);
    }
    const char* const from = next_ + searched;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end_ - from)));
    if (lf != nullptr) {
      const char* const held = next_;
      next_ = lf + 1;
      return hand_out(line, held, lf, true, max_len);
    }
  }
}

TextWriter::TextWriter(File file) : file_(std::move(file)), buf_(kBlockLen + kRoomLen) {}

TextWriter::TextWriter(std::string* sink) : sink_(sink), dropped_(sink == nullptr), buf_(kBlockLen + kRoomLen) {}

void TextWriter::put_across(const char* bytes, std::size_t len) {
  while (len > 0) {
    const std::size_t n = std::min(len, kBlockLen - used_);
    std::memcpy(buf_.data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    len -= n;
    if (used_ == kBlockLen) write_blocks();
  }
}

void TextWriter::write_out(const char* bytes, std::size_t n) {
  if (n == 0 || error_ != 0 || dropped_) return;
  if (sink_ != nullptr) {
    sink_->append(bytes, n);
  } else if (file_.write_all(bytes, n) != n) {
    error_ = file_.last_error() != 0 ? file_.last_error() : EIO;
  }
}

void TextWriter::write_blocks() {
  const std::size_t whole = used_ - used_ % kBlockLen;
  write_out(buf_.data(), whole);
  std::memmove(buf_.data(), buf_.data() + whole, used_ - whole);
  used_ -= whole;
}

bool TextWriter::close() { return close(false); }

bool TextWriter::close_written_through() { return close(true); }

bool TextWriter::close(bool write_through) {
  if (closed_) return error_ == 0;
  closed_ = true;
  write_out(buf_.data(), used_);
  used_ = 0;
  if (write_through && error_ == 0 && file_.is_open() && !file_.sync()) error_ = file_.last_error();
  if (file_.is_open() && !file_.close() && error_ == 0) error_ = file_.last_error() != 0 ? file_.last_error() : EIO;
  return error_ == 0;
}

}  // namespace platform
