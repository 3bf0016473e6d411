// console_stream.cpp - the console without a terminal: output on a stream
// (standard output), keys from another (standard input). Nothing can be
// positioned on a stream, so the row-0 texts are kept as a line and written
// out whole; everything else goes out byte for byte, CR and LF included.
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "platform/console.h"
#include "platform/descriptor_write.h"

namespace platform {

namespace {

class StreamConsole : public Console {
 public:
  StreamConsole(int in_fd, int out_fd) : keys_(in_fd), out_fd_(out_fd) {}
  ~StreamConsole() override { flush_line(); }

  void move_to(int row, int col) override {
    pos_ = {row, col};
    in_line_ = row < line_rows();
  }

  void blank_row(int row) override {
    if (row >= line_rows()) return;
    flush_line();
    line_.replace(static_cast<std::size_t>(row) * kScreenColumns, kScreenColumns, kScreenColumns, ' ');
  }

  void write(std::string_view text) override {
    for (char c : text) put(c);
    emit_pending();
  }

  void save_cursor() override { saved_ = {pos_, in_line_}; }
  void restore_cursor() override { std::tie(pos_, in_line_) = saved_; }

 protected:
  void fetch_keys() override { keys_.fetch(type_ahead_); }
  Key wait_key() override {
    flush_line();
    return keys_.wait();
  }

 private:
  int line_rows() const { return static_cast<int>(line_.size()) / kScreenColumns; }

  void put(char c) {
    const CursorPos next = advance(pos_, c);
    if (c == '\r' || c == '\n' || !in_line_) {
      if (dirty_) flush_line();
      pending_ += c;
      if (c == '\n') in_line_ = false;
    } else {
      // Text that wraps on from the row-0 line stays part of it.
      if (next.row != pos_.row && next.row == line_rows()) {
        line_.append(kScreenColumns, ' ');
      }
      line_[static_cast<std::size_t>(pos_.row) * kScreenColumns + static_cast<std::size_t>(pos_.col)] = c;
      dirty_ = true;
      in_line_ = next.row < line_rows();
    }
    pos_ = next;
  }

  // The bytes that pass straight through go out once per write(), not one
  // system call each.
  void emit_pending() {
    emit(pending_);
    pending_.clear();
  }

  void flush_line() {
    emit_pending();
    if (!dirty_) return;
    dirty_ = false;
    const std::size_t end = line_.find_last_not_of(' ');
    std::string out = end == std::string::npos ? std::string() : line_.substr(0, end + 1);
    out += "\r\n";
    emit(out);
  }

  // A failed write is not reported: there is nowhere to show it, and the
  // run goes on.
  void emit(std::string_view bytes) { static_cast<void>(write_all(out_fd_, bytes)); }

  KeyReader keys_;
  int out_fd_;
  std::string pending_;  // pass-through bytes not yet written
  // Row 0 and the rows that text written there wrapped onto.
  std::string line_ = std::string(kScreenColumns, ' ');
  bool dirty_ = false;
  // The program starts on a line of its own, not on row 0.
  CursorPos pos_{1, 0};
  bool in_line_ = false;
  std::pair<CursorPos, bool> saved_{pos_, false};
};

}  // namespace

std::unique_ptr<Console> open_stream_console(int in_fd, int out_fd) {
  return std::make_unique<StreamConsole>(in_fd, out_fd);
}

}  // namespace platform
