// compile.h - help source compilation: help records in, help texts back to
// back into the text store and one index line per record into the index
// file. Reads strictly forward and keeps only the current line.
//
// Help source: comment lines ('*' first, only before the first record), then
// records of a key line (key up to the first blank or TAB), a window line
// (first 11 characters: top,left,rows,cols), text lines, and a terminator
// line (byte 1 first). The index line: common/index_line.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/index_line.h"
#include "platform/text_stream.h"
#include "stage1/numbers.h"

namespace stage1 {

// The first byte of a comment line and of a record's terminator line.
constexpr char kCommentByte = '*';
constexpr char kTerminatorByte = 1;

// Values that the help table cannot hold stop the compilation.
enum class Refusal {
  kNone,
  kLineTooLong,      // a line of more than 1999 characters
  kTextTooLong,      // a help text of more than 32767 bytes
  kStoreTooLarge,    // a text store of more than 9999999 bytes
  kTextLineTooLong,  // a text line of more than 999 characters
};

constexpr std::int32_t kMaxTextLen = 32767;
constexpr std::int32_t kMaxStoreLen = 9999999;
constexpr std::size_t kMaxTextLineLen = 999;

struct CompileResult {
  Refusal refusal = Refusal::kNone;
  long refusal_line = 0;         // 1-based line of the help source
  bool unfinished = false;       // the input ended inside the last record,
  long unfinished_key_line = 0;  // whose key line is this one
  long records = 0;              // index lines written (with those of a carry)
  bool stopped = false;          // the hook ended the compile after a record
};

// What a line of the help source is to the compile.
enum class LineRole {
  kComment,  // a '*' line above the first record
  kKey,
  kWindow,
  kText,
  kTerminator,
  kRefused,  // the line that stopped the compile, whatever it would have been
};

// What the compile carries from one record to the next. A compile begun
// with the carry after a record, over the lines that follow that record,
// goes on exactly as the whole compile would.
struct CompileCarry {
  long line = 0;                     // the number of the last line read (the next is line + 1)
  long records = 0;                  // records compiled
  WindowNumbers window{0, 0, 0, 0};  // what a window line of fewer than four numbers keeps
  std::int32_t offset = 0;           // the text store's length
  bool in_records = false;           // past the comment lines: a '*' line is a key line
};

// The four window corners as written to the index line: LeftUpRow,
// LeftUpCol, RightDnRow, RightDnCol.
using Corners = std::array<std::int16_t, 4>;

// One help record as its index line gives it, handed over as that line is
// written (after the record's last line was read).
struct CompiledRecord {
  long number = 0;       // 1-based, in source order
  long key_line = 0;     // 1-based line of the key line
  long window_line = 0;  // of the window line; the key line when the input
                         // ended right after it
  std::string key;
  Corners corners{};
  std::int32_t offset = 0;  // text offset, length and longest line as
  std::int32_t len = 0;     // written
  std::int32_t longest = 0;
  long text_lines = 0;
  long last_line = 0;                // its terminator line, or its last line when unfinished
  WindowNumbers window{0, 0, 0, 0};  // the window numbers its corners come from
  bool unfinished = false;           // the input ended inside the record

  // What the record's index line says.
  common::IndexEntry entry() const {
    return common::index_entry(key, corners[0], corners[1], corners[2], corners[3], offset, len, longest);
  }
};

// What the compile carries on after this record.
CompileCarry carry_after(const CompiledRecord& record);

// Told about each line and each record as they are compiled, in source
// order. The hook sees each line once, as it is read: what it needs of a
// line after the call it keeps itself.
class RecordHook {
 public:
  // Each line as the compile reads it, with what it is; `text` is the line
  // as the line buffer holds it (up to its first NUL byte) and lasts for
  // the call only. The refused line comes as kRefused.
  virtual void line(LineRole role, long number, std::string_view text) {
    static_cast<void>(role);
    static_cast<void>(number);
    static_cast<void>(text);
  }
  // The key line, with its key as the compile cut it. By default it is
  // heard as line(LineRole::kKey, ...).
  virtual void key_line(long number, std::string_view text, std::string_view key) {
    static_cast<void>(key);
    line(LineRole::kKey, number, text);
  }
  // The window line, right after the compile read its numbers: how many it
  // read, and the window numbers before and after. By default it is heard
  // as line(LineRole::kWindow, ...).
  virtual void window_line(long number, std::string_view text, int read, const WindowNumbers& before,
                           const WindowNumbers& after) {
    static_cast<void>(read);
    static_cast<void>(before);
    static_cast<void>(after);
    line(LineRole::kWindow, number, text);
  }
  // Each record whose index line is written, after its last line.
  virtual void record(const CompiledRecord& record) = 0;
  // The record that a refusal cut short, as it stood before the refused
  // line (no index line is written for it), marked unfinished. Not called
  // when the refused line would have been a key line or a comment line.
  virtual void cut_short(const CompiledRecord& record) { static_cast<void>(record); }
  // Asked after each record: true ends the compile there.
  virtual bool stop() { return false; }

 protected:
  ~RecordHook() = default;
};

// Compiles the help source into the two writers, which it neither flushes
// nor closes. Stops early at a refusal and after a failed write (the
// writers keep that failure). `hook`, when given, hears of every line and
// of every record whose index line was written. `from` resumes a compile:
// the source then holds the lines after the record that gave the carry.
CompileResult compile(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index,
                      RecordHook* hook = nullptr, const CompileCarry& from = {});

// The reason of a refusal, for the message.
std::string_view refusal_reason(Refusal refusal);

}  // namespace stage1
