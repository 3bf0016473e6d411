// keys.h - the keys of the stage-two console and their decoding from the
// bytes a terminal sends: one key per byte, or per escape sequence for the
// function and cursor keys, Alt-C as ESC c / ESC C, a lone ESC as Esc.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class KeyKind {
  kChar,    // a single byte not listed below; `ch` holds it
  kEnter,   // CR or LF
  kEsc,     // a lone ESC
  kOther,   // a function or cursor key, or another escape sequence
  kAltC,    // ESC c or ESC C
  kCtrlS,   // byte 19
  kCtrlC,   // byte 3
  kEnded,   // the key input has ended (end of file, read error)
  kSignal,  // a wait for a key was cut short by SIGTERM or SIGHUP
};

// Which cursor or paging key a kOther key is, where its sequence says; F1,
// the key that asks for help, too.
enum class Move { kNone, kUp, kDown, kLeft, kRight, kPageUp, kPageDown, kHome, kEnd, kF1 };

struct Key {
  KeyKind kind = KeyKind::kEnded;
  char ch = 0;
  Move move = Move::kNone;

  bool is(char c) const { return kind == KeyKind::kChar && ch == c; }
};

constexpr char kEscByte = 27;

// Decodes the first key of `bytes`. Returns the number of bytes that make
// it up, or 0 when `bytes` is empty or the key may go on in bytes not yet
// read and `complete` is false. With `complete` true (no more bytes came in
// time, or the input ended) whatever has begun is taken as one key.
std::size_t decode_key(std::string_view bytes, bool complete, Key& key);

// Where a terminal says its cursor is, 1-based, as it answers ESC [ 6 n.
struct CursorReport {
  int row = 0;
  int col = 0;
};

// Finds the first answer "ESC [ row ; col R" in `bytes`: its offset and
// length, with the report; npos when `bytes` holds none whole.
std::size_t find_cursor_report(std::string_view bytes, std::size_t& len, CursorReport& report);

// Reads keys from a descriptor (a terminal in raw mode, or standard input),
// waking up for SIGTERM and SIGHUP. After an ESC it waits kEscWaitMs for
// the rest of an escape sequence before taking the ESC as a key of its own.
class KeyReader {
 public:
  static constexpr int kEscWaitMs = 50;

  explicit KeyReader(int fd) : fd_(fd) {}

  // Appends the keys that are there without waiting to `out`.
  void fetch(std::deque<Key>& out);
  // The next key, waiting as long as it takes; kEnded once the input has
  // ended, kSignal when a termination signal has arrived.
  Key wait();

  // The terminal's answer to a cursor position request (ESC [ 6 n, sent by
  // the caller), waiting up to timeout_ms for it. The answer is taken out of
  // the bytes that come in; the keys around it stay, typed ahead. When no
  // answer came in time, the first one that comes later is dropped rather
  // than taken as a key.
  std::optional<CursorReport> cursor_report(int timeout_ms);

 private:
  enum class Fill { kGot, kNothing, kEnded, kSignal };
  Fill fill(int timeout_ms);
  bool take(bool complete, Key& key);

  int fd_;
  std::string pending_;
  bool ended_ = false;
  bool late_report_ = false;  // an answer is still on its way
};

}  // namespace platform
