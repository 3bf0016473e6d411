// document.cpp - an open help source: the editor's changes applied to its
// bytes, the source compiled in memory for its records and checked for its
// findings.
#include "tool/lsp/document.h"

#include <algorithm>
#include <cstdio>

#include "platform/text_stream.h"
#include "stage1/line_reader.h"

namespace tool::lsp {

namespace {

// Each record as stage one compiles it.
class Collector final : public stage1::RecordHook {
 public:
  explicit Collector(std::vector<SourceRecord>& records) : records_(records) {}

  void record(const stage1::CompiledRecord& r) override {
    SourceRecord s;
    s.key_line = static_cast<std::uint32_t>(r.key_line);
    s.window_line = static_cast<std::uint32_t>(r.window_line);
    s.text_lines = static_cast<std::uint32_t>(r.text_lines);
    s.len = r.len;
    s.longest = r.longest;
    s.corners = r.corners;
    s.key_len = static_cast<std::uint16_t>(r.key.size());
    s.unfinished = r.unfinished;
    s.last_line = r.window_line == r.key_line
                      ? s.key_line
                      : static_cast<std::uint32_t>(r.window_line + r.text_lines + (r.unfinished ? 0 : 1));
    records_.push_back(s);
  }

 private:
  std::vector<SourceRecord>& records_;
};

// "character U+20AC"; the character itself is left out, since the
// messages go to the editor as code page text.
std::string character_name(char32_t code_point) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "character U+%04X", static_cast<unsigned>(code_point));
  return buf;
}

}  // namespace

Document::Document(std::string uri, long version, std::string_view text, const CodePageEncoder& encoder,
                   TextDecoder& decoder, PositionEncoding units)
    : uri_(std::move(uri)), version_(version), source_(text, encoder, units), decoder_(decoder) {
  check();
}

void Document::replace(const Position& start, const Position& end, std::string_view text) {
  source_.replace(start, end, text);
}

void Document::replace_all(std::string_view text) { source_.replace_all(text); }

void Document::changed(long version) {
  version_ = version;
  kept_symbols_ = std::string();
  kept_folds_ = std::string();
  check();
}

void Document::check() {
  const std::string& bytes = source_.bytes();
  const std::string file = file_name_of(uri_);
  findings_ = check_source_bytes(bytes, file, decoder_);
  // A character that became '?' is saved as something other than what the
  // editor shows.
  const std::vector<SourceText::Lacking> lacking = source_.lacking();
  for (const SourceText::Lacking& l : lacking) {
    const long line = source_.line_of(l.byte);
    findings_.push_back(Finding{file, line, static_cast<long>(l.byte - source_.line_start(line)) + 1,
                                code_entry(Code::kNotInCodePage).severity, Code::kNotInCodePage,
                                character_name(l.code_point) + " is not in code page " +
                                    std::to_string(decoder_.code_page()) + ": it is saved as '?'"});
  }
  if (!lacking.empty()) sort_findings(findings_);
  platform::TextReader reader{std::string_view(bytes)};
  std::string store_bytes;
  std::string index_bytes;
  platform::TextWriter store(&store_bytes);
  platform::TextWriter index(&index_bytes);
  records_.clear();
  Collector collector(records_);
  stage1::compile(reader, store, index, &collector);
  (void)store.close();
  (void)index.close();
}

const SourceRecord* Document::record_at(long line) const {
  // The records stand in source order: the last one whose key line is at
  // or above the line.
  const auto it = std::upper_bound(records_.begin(), records_.end(), line,
                                   [](long l, const SourceRecord& r) { return l < static_cast<long>(r.key_line); });
  if (it == records_.begin()) return nullptr;
  const SourceRecord& r = *(it - 1);
  return line == static_cast<long>(r.key_line) || line == static_cast<long>(r.window_line) ? &r : nullptr;
}

std::string_view Document::key_of(const SourceRecord& r) const {
  return std::string_view(source_.bytes()).substr(source_.line_start(r.key_line), r.key_len);
}

std::string Document::text_of(const SourceRecord& r) const {
  // The text lines read as stage one reads them (a CR before the LF
  // dropped, a line cut at a NUL byte), joined by CR LF.
  const std::size_t from = source_.line_start(static_cast<long>(r.window_line) + 1);
  const std::size_t to = source_.line_start(static_cast<long>(r.window_line + r.text_lines) + 1);
  platform::TextReader reader{std::string_view(source_.bytes()).substr(from, to - from)};
  stage1::LineReader lines(reader);
  std::string text;
  for (std::uint32_t i = 0; i < r.text_lines && lines.next() != platform::LineStatus::kEnd; ++i) {
    if (i > 0) text += "\r\n";
    text += lines.line();
  }
  return text;
}

std::string file_name_of(const std::string& uri) {
  const std::size_t slash = uri.find_last_of('/');
  std::string name = slash == std::string::npos ? uri : uri.substr(slash + 1);
  return name.empty() ? uri : name;
}

}  // namespace tool::lsp
