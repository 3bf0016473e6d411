// text_stream.cpp - buffered text-mode reading and writing.
#include "platform/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t kBufferLen = 1 << 16;
constexpr char kEndOfText = 26;  // Ctrl-Z

}  // namespace

TextReader::TextReader(File file) : file_(std::move(file)), own_(kBufferLen), data_(own_.data()) {}

TextReader::TextReader(std::string_view bytes, std::size_t block_len)
    : rest_(bytes), block_len_(block_len == 0 ? 1 : block_len) {}

std::size_t TextReader::find_nul(std::size_t from) const {
  const void* nul = std::memchr(data_ + from, '\0', end_ - from);
  return nul == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(nul) - data_);
}

bool TextReader::fill() {
  if (!rest_.empty()) {
    // Bytes in memory: the next block is a view into them.
    data_ = rest_.data();
    end_ = std::min(rest_.size(), block_len_);
    rest_.remove_prefix(end_);
  } else {
    if (ended_ || !file_.is_open()) {
      ended_ = true;
      return false;
    }
    const long n = file_.read(own_.data(), own_.size());
    if (n <= 0) {
      if (n < 0) read_error_ = file_.last_error() != 0 ? file_.last_error() : EIO;
      ended_ = true;
      return false;
    }
    data_ = own_.data();
    end_ = static_cast<std::size_t>(n);
  }
  pos_ = 0;
  // Byte 26 ends the input: nothing after it is ever read.
  if (const void* eot = std::memchr(data_, kEndOfText, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(eot) - data_);
    rest_ = {};
    static_cast<void>(file_.close());  // nothing more is read from it
  }
  nul_ = find_nul(0);
  return true;
}

// The last line, which the end of the input ends; kEnd when it is empty.
LineStatus TextReader::finish_line(std::string_view& line, std::size_t max_len) {
  line = carry_;
  line_has_nul_ = std::memchr(carry_.data(), '\0', carry_.size()) != nullptr;
  if (line.size() > max_len) return LineStatus::kTooLong;
  return carry_.empty() ? LineStatus::kEnd : LineStatus::kLine;
}

// A line that the buffer does not hold whole: it spans refills, or the
// input ends it.
LineStatus TextReader::read_line_across(std::string_view& line, std::size_t max_len) {
  carry_.clear();
  for (;;) {
    if (pos_ == end_ && !fill()) return finish_line(line, max_len);
    const char* begin = data_ + pos_;
    const std::size_t left = end_ - pos_;
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', left));
    if (lf == nullptr) {
      // One byte beyond max_len is allowed: it may be the CR of a CR LF.
      if (carry_.size() + left > max_len + 1) return LineStatus::kTooLong;
      carry_.append(begin, left);
      pos_ = end_;
      continue;
    }
    const auto n = static_cast<std::size_t>(lf - begin);
    pos_ += n + 1;
    if (carry_.empty()) {
      note_nul(pos_ - n - 1, n);
      line = std::string_view(begin, n);  // the line lies in the buffer
    } else {
      carry_.append(begin, n);
      line = carry_;
      line_has_nul_ = std::memchr(carry_.data(), '\0', carry_.size()) != nullptr;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line.size() > max_len ? LineStatus::kTooLong : LineStatus::kLine;
  }
}

TextWriter::TextWriter(File file) : file_(std::move(file)), buf_(kBufferLen) {}

TextWriter::TextWriter(std::string* sink) : sink_(sink), buf_(kBufferLen) {}

void TextWriter::put_across(const char* bytes, std::size_t len) {
  while (len > 0) {
    if (used_ == buf_.size()) flush();
    const std::size_t n = std::min(len, buf_.size() - used_);
    std::memcpy(buf_.data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    len -= n;
  }
}

void TextWriter::flush() {
  if (used_ > 0 && error_ == 0) {
    if (sink_ != nullptr) {
      sink_->append(buf_.data(), used_);
    } else if (file_.write(buf_.data(), used_) != used_) {
      error_ = file_.last_error() != 0 ? file_.last_error() : EIO;
    }
  }
  used_ = 0;
}

bool TextWriter::close() {
  if (closed_) return error_ == 0;
  closed_ = true;
  flush();
  if (file_.is_open() && !file_.close() && error_ == 0) error_ = file_.last_error() != 0 ? file_.last_error() : EIO;
  return error_ == 0;
}

}  // namespace platform
