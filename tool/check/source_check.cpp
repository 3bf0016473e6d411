// source_check.cpp - findings about a help source, record by record.
#include "tool/check/source_check.h"

#include <charconv>

#include "platform/file.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage1/line_reader.h"
#include "stage1/warnings.h"
#include "tool/check/checks.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/drawing/screen.h"

namespace tool {

namespace {

// Whether a window line reads as a key line: three numbers and then a
// blank, a TAB or the end, the form of "1,2,4 Customer name". A blank line
// before a key line makes that key line the window line.
bool looks_like_key(std::string_view line) {
  const std::size_t cut = line.find_first_of(" \t");
  return stage1::is_help_key(line.substr(0, cut));
}

class SourceChecker final : public stage1::RecordHook {
 public:
  SourceChecker(std::string path, platform::TextReader& follow, TextDecoder& decoder,
                const std::function<void(std::string)>& out)
      : path_(std::move(path)), follow_(follow), decoder_(decoder), out_(out) {}

  void record(const stage1::CompiledRecord& r) override;
  long count() const { return count_; }
  void finding(long line, const std::string& message) {
    ++count_;
    out_(path_ + ":" + std::to_string(line) + ": " + message);
  }

 private:
  // The line with this number; the follower only moves forward.
  std::string_view line_at(long number);

  std::string path_;
  platform::TextReader& follow_;
  TextDecoder& decoder_;
  const std::function<void(std::string)>& out_;
  std::string line_;
  long line_number_ = 0;
  long records_ = 0;
  long count_ = 0;
  KeySet keys_;
};

std::string_view SourceChecker::line_at(long number) {
  std::string_view line;
  while (line_number_ < number) {
    if (follow_.read_line(line, stage1::kMaxLineLen) == platform::LineStatus::kEnd) break;
    ++line_number_;
    if (line_number_ == number) line_.assign(line);
  }
  return line_;
}

std::optional<long> key_part(std::string_view key, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) key.remove_prefix(key.find(',') + 1);
  long value = 0;
  std::from_chars(key.data(), key.data() + key.size(), value);
  return value;
}

void SourceChecker::record(const stage1::CompiledRecord& r) {
  ++records_;
  if (records_ > 1 && !r.key.empty() && r.key.front() == stage1::kCommentByte) {
    finding(r.key_line, "a line that begins with '*' after the first record is no comment: it is read as a key line");
  }
  if (const auto why = stage1::key_warning(r)) finding(r.key_line, *why);
  if (stage1::is_help_key(r.key)) {
    const auto key = packed_key(key_part(r.key, 0), key_part(r.key, 1), key_part(r.key, 2));
    if (key && !keys_.insert(*key)) {
      finding(r.key_line, "key " + std::string(r.key) + " again: the application finds only the first record with it");
    }
  }
  if (r.window_line != r.key_line) {
    const std::string_view window_line = line_at(r.window_line);
    if (looks_like_key(window_line)) {
      finding(r.window_line, "window line '" + std::string(window_line) +
                                 "' looks like a key line: a blank line before the key line above shifts the record");
    }
  }
  if (const auto why = stage1::window_warning(r)) finding(r.window_line, *why);
  std::string text;
  for (long i = 0; i < r.text_lines; ++i) {
    if (i > 0) text += "\r\n";
    text += line_at(r.window_line + 1 + i);
  }
  const Window window{r.corners[0], r.corners[1], r.corners[2], r.corners[3]};
  check_window_and_text(window, text, decoder_, [&](std::string m, long text_line) {
    finding(text_line < 0 ? r.window_line : r.window_line + 1 + text_line, m);
  });
  if (r.unfinished) finding(r.key_line, "the source ends inside this record: it has no terminator line (Ctrl-A)");
}

}  // namespace

long check_source(const std::string& path, TextDecoder& decoder, const std::function<void(std::string)>& out) {
  platform::OpenResult source = platform::open_file(path, platform::OpenMode::kRead);
  platform::OpenResult second = platform::open_file(path, platform::OpenMode::kRead);
  if (!source.file.is_open() || !second.file.is_open()) {
    message(path + ": " + open_error_text(source.file.is_open() ? second.dos_error : source.dos_error));
    return -1;
  }
  platform::TextReader reader(std::move(source.file));
  platform::TextReader follow(std::move(second.file));
  std::string store_bytes;
  std::string index_bytes;
  platform::TextWriter store(&store_bytes);
  platform::TextWriter index(&index_bytes);
  SourceChecker checker(path, follow, decoder, out);
  const stage1::CompileResult result = stage1::compile(reader, store, index, &checker);
  if (reader.error() != 0) {
    message(path + ": read error");
    return -1;
  }
  if (result.refusal != stage1::Refusal::kNone) {
    checker.finding(result.refusal_line,
                    std::string(stage1::refusal_reason(result.refusal)) + ": stage one refuses the source");
  }
  return checker.count();
}

}  // namespace tool
