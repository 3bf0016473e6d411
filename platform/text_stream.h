// text_stream.h - text-mode streams over files: reading drops a CR that stands
// directly before an LF and stops at byte 26; writing passes the bytes on as
// given, the writer's callers putting CR LF at each line end. Both go
// through large buffers; a writer keeps its first failure and reports it
// when it is closed.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace platform {

enum class LineStatus {
  kLine,     // a line, possibly empty
  kEnd,      // the input has ended and no byte was left for a line
  kTooLong,  // the line holds more than the allowed number of bytes
};

// Byte 26 (Ctrl-Z) ends a text-mode input: it and everything after it are
// never read.
inline constexpr char kEndOfText = 26;

class TextReader {
 public:
  // Room in the read buffer, which holds every line handed out whole (it
  // grows for a max_len of read_line that needs more).
  static constexpr std::size_t kBufferLen = 1 << 16;
  // A line handed out may be read on for this many bytes past its end
  // (what lies there is not part of it): word-at-a-time scans of a line
  // need not stop at its last byte.
  static constexpr std::size_t kReadAhead = 64;

  // Reads the open file from its current position.
  explicit TextReader(File file);
  // Reads the given bytes (kept by the caller for the reader's lifetime).
  explicit TextReader(std::string_view bytes);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next line without its line end, and whether it holds a NUL byte
  // (line_has_nul()); both are set on every return. The line is a view into
  // the read buffer, which holds it whole (a line that runs past the bytes
  // read so far is moved to the buffer's front before the next read), and
  // stays valid until the next call. The last line counts even without a
  // line end. A read error counts as the end of the input. kTooLong for a
  // line of more than max_len characters: the line is then its first
  // max_len + 1 bytes, and reading goes on after them.
  LineStatus read_line(std::string_view& line, std::size_t max_len) {
    // Most lines lie whole in the bytes read: one scan for the line feed.
    const char* const begin = next_;
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end_ - begin)));
    if (lf == nullptr) return read_line_across(line, max_len);
    next_ = lf + 1;
    return hand_out(line, begin, lf, true, max_len);
  }

  // Whether the line that read_line gave last holds a NUL byte.
  bool line_has_nul() const { return line_has_nul_; }

  // Closes the file, if any. Everything has been read: a failed close
  // changes nothing.
  void close() { static_cast<void>(file_.close()); }

  // The errno of a read that failed (the input ended there), 0 if none did.
  int error() const { return read_error_; }

 private:
  [[nodiscard]] bool fill();
  LineStatus read_line_across(std::string_view& line, std::size_t max_len);
  // Hands out the bytes from `begin` to `stop` as the line, without the CR
  // of a CR LF when `stop` is its line feed; next_ already lies past them.
  LineStatus hand_out(std::string_view& line, const char* begin, const char* stop, bool at_line_feed,
                      std::size_t max_len) {
    // nul_ lies at or after `begin`: the line holds a NUL byte when it lies
    // before `stop` (a line feed is no NUL), and only then is the next one
    // looked for.
    line_has_nul_ = nul_ < stop;
    if (line_has_nul_) nul_ = find_nul(next_);
    auto n = static_cast<std::size_t>(stop - begin);
    if (at_line_feed && n > 0 && stop[-1] == '\r') --n;
    line = std::string_view(begin, n);
    return n > max_len ? LineStatus::kTooLong : LineStatus::kLine;
  }
  // The first NUL byte at or after `from` among the bytes read, end_ if none.
  const char* find_nul(const char* from) const;
  // The room for the input in buf_.
  std::size_t room_len() const { return buf_.size() - kReadAhead; }

  File file_;
  std::string_view rest_;       // bytes given in memory not yet handed out
  std::vector<char> buf_;       // room for the input, and kReadAhead bytes after it
  const char* next_ = nullptr;  // in buf_: where the next line begins
  const char* end_ = nullptr;   // the end of the bytes read
  // The first NUL at or after next_ (end_ if none), so that the bytes are
  // scanned for NUL bytes once, not once per line.
  const char* nul_ = nullptr;
  bool line_has_nul_ = false;
  bool ended_ = false;  // nothing more to read
  int read_error_ = 0;
};

class TextWriter {
 public:
  explicit TextWriter(File file);
  // Collects the bytes in *sink instead of writing a file (the tool's source
  // check compiles into memory; tests). With no sink (nullptr) the bytes are
  // dropped: a compilation whose index lines nobody reads.
  explicit TextWriter(std::string* sink);
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Writes the bytes as they are: a line's text, or its CR LF.
  void write_line_text(std::string_view text) { put(text.data(), text.size()); }

  // Room for n bytes (at most kRoomLen) straight in the buffer: the caller
  // writes up to n bytes there and then passes how many to commit(). Saves
  // a copy and a call per piece for short pieces such as numbers. Debug
  // builds check both promises.
  static constexpr std::size_t kRoomLen = 4096;
  char* room(std::size_t n) {
    assert(n <= kRoomLen);
    room_ = n;
    return buf_.data() + used_;  // less than a block is held: there is room
  }
  void commit(std::size_t n) {
    assert(n <= room_);
    room_ = 0;
    used_ += n;
    if (used_ >= kBlockLen) write_blocks();
  }

  // The file is written in whole blocks of kBlockLen bytes (all but the
  // last write of a file), which the system takes in whole pages: the
  // buffer holds less than a block between calls, and room for kRoomLen
  // more after it.
  static constexpr std::size_t kBlockLen = 1 << 16;

  // False once a write has failed; the bytes after it are dropped.
  [[nodiscard]] bool ok() const { return error_ == 0; }
  int error() const { return error_; }

  // Writes what is buffered and closes the file; false when that or any
  // earlier write failed, or the close failed.
  [[nodiscard]] bool close();
  // The same, with the file written through to the disk (File::sync)
  // before it is closed.
  [[nodiscard]] bool close_written_through();

 private:
  [[nodiscard]] bool close(bool write_through);
  void put(const char* bytes, std::size_t len) {
    // Nothing to write: an empty view may have no bytes at all (a null
    // pointer), which memcpy must not be given.
    if (len == 0) return;
    if (len <= kBlockLen - used_) {
      std::memcpy(buf_.data() + used_, bytes, len);
      used_ += len;
      if (used_ == kBlockLen) write_blocks();
      return;
    }
    put_across(bytes, len);
  }
  void put_across(const char* bytes, std::size_t len);
  // Writes the whole blocks held and keeps the rest.
  void write_blocks();
  // Writes out the n bytes at `bytes` (unless a write failed before).
  void write_out(const char* bytes, std::size_t n);

  File file_;
  std::string* sink_ = nullptr;
  bool dropped_ = false;  // the bytes go nowhere
  std::vector<char> buf_;
  std::size_t used_ = 0;
  std::size_t room_ = 0;  // what the last room() promised
  int error_ = 0;
  bool closed_ = false;
};

}  // namespace platform
