// document.h - one open help source of the editor: its text, its records as
// stage one compiles them (in memory, nothing written) and the findings of
// `check` on it. Made anew on every change of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool/check/findings.h"
#include "tool/drawing/screen.h"
#include "tool/lsp/positions.h"
#include "tool/reading/display_text.h"

namespace tool::lsp {

struct SourceRecord {
  std::string key;       // the key line up to its first blank or TAB (bytes)
  long key_line = 0;     // stage-one lines, 1-based
  long window_line = 0;  // the key line when the source ends right after it
  long last_line = 0;    // the terminator line, or the last line of an unfinished record
  Window window;
  std::string text;      // the help text's bytes, lines ended by CR LF
  long text_lines = 0;
  std::int32_t longest = 0;
  bool unfinished = false;
};

class Document {
 public:
  Document(std::string uri, long version, std::string text, const CodePageEncoder& encoder, TextDecoder& decoder,
           PositionEncoding units);

  const std::string& uri() const { return uri_; }
  long version() const { return version_; }
  const SourceText& source() const { return source_; }
  const std::vector<Finding>& findings() const { return findings_; }
  const std::vector<SourceRecord>& records() const { return records_; }
  // The record whose key line or window line this stage-one line is.
  const SourceRecord* record_at(long line) const;

 private:
  std::string uri_;
  long version_;
  SourceText source_;
  std::vector<Finding> findings_;
  std::vector<SourceRecord> records_;
};

// The last path segment of a URI, as the findings name the file.
std::string file_name_of(const std::string& uri);

}  // namespace tool::lsp
