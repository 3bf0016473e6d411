// document.h - one open help source of the editor: its bytes in one buffer,
// edited in place as the editor's changes come, its records as stage one
// compiles them (in memory, nothing written) and the findings of `check` on
// it.
#pragma once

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
  std::int32_t len = 0;      // the help text's bytes, lines ended by CR LF
  std::int32_t longest = 0;
  stage1::Corners corners{};
  std::uint16_t key_len = 0;  // the key: the first bytes of the key line
  bool unfinished = false;

  Window window() const { return Window{corners[0], corners[1], corners[2], corners[3]}; }
};

class Document {
 public:
  Document(std::string uri, long version, std::string_view text, const CodePageEncoder& encoder, TextDecoder& decoder,
           PositionEncoding units);

  // The editor's changes: the text between two positions, or the whole
  // text, replaced. Then the version they make, after which the records and
  // findings are those of the new text.
  void replace(const Position& start, const Position& end, std::string_view text);
  void replace_all(std::string_view text);
  void changed(long version);

  const std::string& uri() const { return uri_; }
  long version() const { return version_; }
  const SourceText& source() const { return source_; }
  const std::vector<Finding>& findings() const { return findings_; }
  const std::vector<SourceRecord>& records() const { return records_; }
  // The record whose key line or window line this stage-one line is.
  const SourceRecord* record_at(long line) const;
  // A record's key, and its help text as stage one stores it.
  std::string_view key_of(const SourceRecord& r) const;
  std::string text_of(const SourceRecord& r) const;

  // Answers kept for this version of the text (empty when none is kept):
  // the document symbols and the folding ranges as JSON text.
  std::string& kept_symbols() const { return kept_symbols_; }
  std::string& kept_folds() const { return kept_folds_; }

 private:
  void check();

  std::string uri_;
  long version_;
  SourceText source_;
  TextDecoder& decoder_;
  std::vector<Finding> findings_;
  std::vector<SourceRecord> records_;
  mutable std::string kept_symbols_;
  mutable std::string kept_folds_;
};

// The last path segment of a URI, as the findings name the file.
std::string file_name_of(const std::string& uri);

}  // namespace tool::lsp
