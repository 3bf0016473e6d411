// record_set.h - the records of a help library or of a help source, for the
// commands that look at all of them at once (diff, browse): the key, the
// window, the text's bytes and, for a source, the record's lines. A source
// is compiled by stage one's own compilation into memory; nothing is
// written.
//
// The set holds each file's bytes once: a library's help table (the
// deletion flag and the ten cells of each row, packed) and its text store
// read whole; a source's compiled text store, with a small fixed entry per
// record and its key. A record is made from those only when it is asked for.
//
// A preview holds the first record alone and how many there are, for a
// screen to show before the rest is read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/reading/help_record.h"
#include "tool/reading/window.h"

namespace tool {

struct SetRecord {
  std::uint32_t number = 0;      // from 1, in table or source order
  std::string key;               // "1,2,3" as the table or the key line holds it
  std::string window_text;       // "5,10-8,39"
  std::optional<Window> window;  // nullopt when the four cells are no numbers
  std::string_view text;         // the help text's bytes, lines ended by CR LF;
                                 // in the set's bytes, valid while the set lives
  long key_line = 0;             // a source's 1-based key line; 0 for a library
  long window_line = 0;          // a source's window line
  bool deleted = false;          // a library record whose deletion flag is set
};

class RecordSet {
 public:
  std::string name;  // as messages show it: the table's path, or the source's
  bool source = false;

  std::size_t size() const {
    if (preview_) return *preview_;
    return source ? entry_count_ : rows_.size() / row_len_;
  }
  bool empty() const { return size() == 0; }
  // Every record is held; a preview holds record 0 alone.
  bool whole() const { return !preview_; }
  // Record i (from 0).
  SetRecord operator[](std::size_t i) const;
  // Its key alone.
  std::string key(std::size_t i) const;
  // A source's key line of record i; 0 for a library.
  long key_line(std::size_t i) const { return source ? entry(i).key_line : 0; }

 private:
  friend struct RecordSetLoader;  // record_set.cpp fills the set

  // 32 bytes a record: a source of fewer than 4 GiB has its lines and keys
  // at 32-bit places.
  struct SourceEntry {
    std::uint32_t key_line;
    std::uint32_t window_line;
    std::uint32_t key_at;  // in keys_
    std::uint32_t key_len;
    std::array<std::int16_t, 4> corners;  // as stage one writes them
    std::int32_t offset;                  // of the text in texts_
    std::int32_t len;
  };
  // The entries in blocks of a fixed size, so that none is ever moved.
  static constexpr std::size_t kEntryBlock = 4096;
  const SourceEntry& entry(std::size_t i) const { return entry_blocks_[i / kEntryBlock][i % kEntryBlock]; }
  void add_entry(const SourceEntry& e);
  HelpRecord library_record(std::size_t i) const;

  std::optional<std::size_t> preview_;  // how many records a preview stands for

  std::string texts_;  // a source's compiled text store; a library preview's text
  std::vector<std::vector<SourceEntry>> entry_blocks_;
  std::size_t entry_count_ = 0;
  std::string keys_;  // a source's keys back to back

  std::string rows_;  // a library's rows: the deletion flag and the cells
  std::size_t row_len_ = 1;
  std::array<std::uint32_t, kCells> cell_at_{};  // in a row of rows_
  std::array<std::uint32_t, kCells> cell_width_{};
  std::array<std::uint16_t, kCells> cell_decimals_{};
  std::string store_;  // a library's text store
};

// `text` with its ASCII letters in lower case.
std::string ascii_lowered(std::string text);
// Whether `name` ends in `tail` (lower case), ASCII letters in any case.
bool ends_in_any_case(const std::string& name, std::string_view tail);

// Whether a command's target names a help source: it ends in ".hlp" (any
// case).
bool is_source_target(const std::string& target);

// The whole of a file; nullopt with the words for the failure in `why`.
std::optional<std::string> read_source_file(const std::string& path, std::string& why);

// The records of a help source of these bytes, named `name`; nullopt with
// the words in `why` when stage one refuses it.
std::optional<RecordSet> source_records(std::string_view bytes, const std::string& name, std::string& why);
// The same, read from the file as it is compiled (the source is never held
// whole); nullopt with the words in `why` when it cannot be read too.
std::optional<RecordSet> read_source_records(const std::string& path, std::string& why);
// A preview of the help source: the whole file compiled as it is read, its
// first record and its records counted. Refused as read_source_records
// refuses.
std::optional<RecordSet> read_source_preview(const std::string& path, std::string& why);

// The records of a help source; nullopt after a message when it cannot be
// read or stage one refuses it.
std::optional<RecordSet> load_source(const std::string& path);

struct OpenLibrary;
// The records of an open help library, read from its first; nullopt after
// a message when it cannot be read. The table is read to its end.
std::optional<RecordSet> load_library(OpenLibrary& lib);
// The same without the message.
std::optional<RecordSet> read_library_records(OpenLibrary& lib);
// A preview of an open help library: its first record, and the records its
// table holds; nullopt after a message when it cannot be read. The table
// is back at its first record afterwards.
std::optional<RecordSet> library_preview(OpenLibrary& lib);

// The records of the help library in `directory` (its helptext.dbf and
// helptext.txt); nullopt after a message when it cannot be read.
std::optional<RecordSet> load_library_directory(const std::string& directory);

}  // namespace tool
