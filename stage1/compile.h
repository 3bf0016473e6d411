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
  long refusal_line = 0;     // 1-based line of the help source
  bool unfinished = false;   // the input ended inside the last record,
  long unfinished_key_line = 0;  // whose key line is this one
  long records = 0;          // index lines written
};

// The four window corners as written to the index line: LeftUpRow,
// LeftUpCol, RightDnRow, RightDnCol.
using Corners = std::array<std::int16_t, 4>;

// One help record as its index line gives it, handed over as that line is
// written (after the record's last line was read).
struct CompiledRecord {
  long key_line = 0;     // 1-based line of the key line
  long window_line = 0;  // of the window line; the key line when the input
                         // ended right after it
  std::string key;
  Corners corners{};
  std::int32_t offset = 0;  // text offset, length and longest line as
  std::int32_t len = 0;     // written
  std::int32_t longest = 0;
  long text_lines = 0;
  bool unfinished = false;  // the input ended inside the record

  // What the record's index line says.
  common::IndexEntry entry() const {
    return common::index_entry(key, corners[0], corners[1], corners[2], corners[3], offset, len, longest);
  }
};

// Told about each record as it is compiled, in source order.
class RecordHook {
 public:
  virtual void record(const CompiledRecord& record) = 0;

 protected:
  ~RecordHook() = default;
};

// Compiles the whole help source into the two writers, which it neither
// flushes nor closes. Stops early at a refusal and after a failed write
// (the writers keep that failure). `hook`, when given, hears of every
// record whose index line was written.
CompileResult compile(platform::TextReader& source, platform::TextWriter& store, platform::TextWriter& index,
                      RecordHook* hook = nullptr);

// The reason of a refusal, for the message.
std::string_view refusal_reason(Refusal refusal);

}  // namespace stage1
