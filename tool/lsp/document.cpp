// document.cpp - compiling an open help source in memory for its records
// and checking it for its findings.
#include "tool/lsp/document.h"

#include <algorithm>
#include <cstdio>

#include "platform/text_stream.h"
#include "stage1/compile.h"

namespace tool::lsp {

namespace {

// Each record as stage one compiles it; the texts are cut from the store
// once the compilation is over.
class Collector final : public stage1::RecordHook {
 public:
  void record(const stage1::CompiledRecord& r) override {
    SourceRecord s;
    s.key = std::string(r.key);
    s.key_line = r.key_line;
    s.window_line = r.window_line;
    s.text_lines = r.text_lines;
    s.longest = r.longest;
    s.unfinished = r.unfinished;
    s.window = Window{r.corners[0], r.corners[1], r.corners[2], r.corners[3]};
    if (r.window_line == r.key_line) {
      s.last_line = r.key_line;
    } else {
      s.last_line = r.window_line + r.text_lines + (r.unfinished ? 0 : 1);
    }
    records.push_back(std::move(s));
    spans.emplace_back(r.offset, r.len);
  }

  std::vector<SourceRecord> records;
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
};

// "character U+20AC"; the character itself is left out, since the
// messages go to the editor as code page text.
std::string character_name(char32_t code_point) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "character U+%04X", static_cast<unsigned>(code_point));
  return buf;
}

}  // namespace

Document::Document(std::string uri, long version, std::string text, const CodePageEncoder& encoder,
                   TextDecoder& decoder, PositionEncoding units)
    : uri_(std::move(uri)), version_(version), source_(std::move(text), encoder, units) {
  const std::string& bytes = source_.bytes();
  findings_ = check_source_bytes(bytes, file_name_of(uri_), decoder);
  // A character that became '?' is saved as something other than what the
  // editor shows.
  for (const SourceText::Lacking& l : source_.lacking()) {
    const long line = source_.line_of(l.byte);
    findings_.push_back(Finding{file_name_of(uri_), line, static_cast<long>(l.byte - source_.line_start(line)) + 1,
                                code_entry(Code::kNotInCodePage).severity, Code::kNotInCodePage,
                                character_name(l.code_point) + " is not in code page " +
                                    std::to_string(decoder.code_page()) + ": it is saved as '?'"});
  }
  if (!source_.lacking().empty()) sort_findings(findings_);
  platform::TextReader reader{std::string_view(bytes)};
  std::string store_bytes;
  std::string index_bytes;
  platform::TextWriter store(&store_bytes);
  platform::TextWriter index(&index_bytes);
  Collector collector;
  stage1::compile(reader, store, index, &collector);
  // The writers hand their bytes over at the close; a store that does not
  // fit in memory leaves the texts empty.
  (void)store.close();
  (void)index.close();
  records_ = std::move(collector.records);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const auto [offset, len] = collector.spans[i];
    if (offset >= 0 && len >= 0 && static_cast<std::size_t>(offset) <= store_bytes.size()) {
      records_[i].text = store_bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(len));
    }
  }
}

const SourceRecord* Document::record_at(long line) const {
  // The records stand in source order: the last one whose key line is at
  // or above the line.
  const auto it = std::upper_bound(records_.begin(), records_.end(), line,
                                   [](long l, const SourceRecord& r) { return l < r.key_line; });
  if (it == records_.begin()) return nullptr;
  const SourceRecord& r = *(it - 1);
  return line == r.key_line || line == r.window_line ? &r : nullptr;
}

std::string file_name_of(const std::string& uri) {
  const std::size_t slash = uri.find_last_of('/');
  std::string name = slash == std::string::npos ? uri : uri.substr(slash + 1);
  return name.empty() ? uri : name;
}

}  // namespace tool::lsp
