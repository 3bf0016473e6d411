// document.h - one open help source of the editor: its bytes in one buffer,
// edited in place as the editor's changes come, its records as stage one
// compiles them (in memory, nothing written) and the findings of `check` on
// it.
//
// An edit compiles and checks again only the records it touches: from the
// record that holds its first line, with what the compile carries into that
// record, until a record ends where an old one ended and the window numbers
// carried on are the same; the records after that are the old ones, moved
// by the lines and the store bytes the edit added. What depends on records
// far apart (a key seen before, the record with which the store nears its
// limit, the one utf8-text note of the file) is worked out over all records
// when the findings are asked for. A record keeps only how many findings
// of each severity it has: their words come from checking it once more,
// for the few findings that are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stage1/compile.h"
#include "tool/check/findings.h"
#include "tool/lsp/positions.h"
#include "tool/reading/display_text.h"
#include "tool/reading/window.h"

namespace tool::lsp {

// A record's lines and what its index line says; its key and text are read
// from the document's bytes when they are asked for.
struct SourceRecord {
  std::uint32_t key_line = 0;     // stage-one lines, 1-based
  std::uint32_t window_line = 0;  // the key line when the source ends right after it
  std::uint32_t last_line = 0;    // the terminator line, or the last line of an unfinished record
  std::uint32_t text_lines = 0;
  std::int32_t offset = 0;  // where its text lies in the store
  std::int32_t len = 0;     // the help text's bytes, lines ended by CR LF
  std::int32_t longest = 0;
  stage1::Corners corners{};
  std::uint32_t key = 0;      // the key it puts in the keys seen (packed) + 1; 0 for none
  std::uint16_t key_len = 0;  // the key: the first bytes of the key line
  // Its findings by severity, but for the duplicate key and the store's
  // note, which depend on other records.
  std::uint8_t errors = 0;
  std::uint8_t warnings = 0;
  std::uint8_t notes = 0;
  bool utf8_text = false;  // one of the notes is utf8-text
  bool unfinished = false;
  bool duplicate = false;  // an earlier record has its key (worked out over all records)

  Window window() const { return Window{corners[0], corners[1], corners[2], corners[3]}; }
  // The window numbers the corners come from, which the compile carries on.
  stage1::WindowNumbers window_numbers() const;
  bool has_findings() const { return errors + warnings + notes > 0; }
  // How many findings it has, those that depend on other records but for
  // the store's note included.
  std::size_t findings() const { return std::size_t{errors} + warnings + notes + (duplicate ? 1 : 0); }
};

class Document {
 public:
  Document(std::string uri, long version, std::string_view text, const CodePageEncoder& encoder, TextDecoder& decoder,
           PositionEncoding units);

  // The editor's changes: the text between two positions, or the whole
  // text, replaced. Then the version they make, when the records they
  // touch are checked again.
  void replace(const Position& start, const Position& end, std::string_view text);
  void replace_all(std::string_view text);
  void changed(long version);

  const std::string& uri() const { return uri_; }
  long version() const { return version_; }
  const SourceText& source() const { return source_; }
  const std::vector<SourceRecord>& records() const { return records_; }
  // The record whose key line or window line this stage-one line is.
  const SourceRecord* record_at(long line) const;
  // A record's key, and its help text as stage one stores it.
  std::string_view key_of(const SourceRecord& r) const;
  std::string text_of(const SourceRecord& r) const;

  // The findings of `check` on the stage-one lines first to last, in its
  // order, at most `limit` of them, with the not-in-code-page findings of
  // the characters that became '?' among them.
  std::vector<Finding> findings(long first_line, long last_line, std::size_t limit) const;
  // How many findings the document has, by severity.
  FindingCounts counts() const { return counts_; }

  // Answers kept for this version of the text (empty when none is kept):
  // the document symbols and the folding ranges as JSON text.
  std::string& kept_symbols() const { return kept_symbols_; }
  std::string& kept_folds() const { return kept_folds_; }

 private:
  class Recompile;

  // What the changes since the last version touched.
  struct Changes {
    bool any = false;
    bool whole = false;    // the whole text was replaced
    std::size_t from = 0;  // the bytes they touched, as they stand now
    std::size_t to = 0;
    bool to_starts_line = false;  // a line began where `to` stands before them too
    long lines = 0;               // the stage-one lines before them
    std::size_t eof = 0;          // where the source ended for stage one before them
  };
  // The records that the changes touched, compiled and checked again.
  void recheck(const Changes& changes);
  // Compiles and checks the whole text.
  void check_whole();
  // The findings that depend on more than one record, and the counts; the
  // duplicate keys found again when a key may have changed.
  void settle(bool keys_changed);
  // Records from..to replaced by others, `shift` more than they were.
  struct Splice {
    std::size_t from;
    std::size_t to;
    std::ptrdiff_t shift;
  };
  // The duplicates after a splice: those of keys not touched moved with
  // their records, those of the touched keys found again.
  void retie_duplicates(const Splice& splice, const std::vector<std::uint32_t>& touched);
  // What stage one carries into record i.
  stage1::CompileCarry carry_into(std::size_t i) const;
  std::size_t first_eof_byte(std::size_t from) const;
  // The finding of a character that became '?'.
  Finding not_in_code_page(const SourceText::Lacking& lacking) const;

  std::string uri_;
  std::string file_;  // as the findings name it
  long version_;
  SourceText source_;
  TextDecoder& decoder_;
  std::vector<SourceRecord> records_;
  // Where the source ends for stage one: its first byte 26, or its end.
  std::size_t eof_ = 0;
  Changes changes_;
  // A source that stage one refuses is checked whole at every change: its
  // findings, refusal and not-in-code-page included, are kept here.
  bool refused_ = false;
  std::vector<Finding> refused_findings_;

  // Worked out by settle().
  struct Duplicate {
    std::uint32_t record;
    std::uint32_t first;  // the first record with its key
  };
  std::vector<Duplicate> duplicates_;  // by record
  std::size_t store_noted_ = 0;        // the record the store's note is on, or records_.size()
  std::size_t utf8_first_ = 0;         // the record with the first utf8-text note, or records_.size()
  std::size_t utf8_count_ = 0;         // how many records have one
  FindingCounts counts_;

  mutable std::string kept_symbols_;
  mutable std::string kept_folds_;
};

// The last path segment of a URI, as the findings name the file.
std::string file_name_of(const std::string& uri);

}  // namespace tool::lsp
