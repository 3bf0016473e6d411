// source_check.h - the checks of a help source, record by record, as the
// hook of the compile that reads it: each line is looked at once, as the
// compile reads it, and each record's findings go out as soon as its last
// line is read. What the checks carry from one record to the next is a
// value (SourceCheckCarry), so that a check can resume at any record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage1/numbers.h"
#include "tool/check/checks.h"
#include "tool/check/findings.h"
#include "tool/reading/display_text.h"

namespace tool {

// The keys of three numbers seen so far, each with the line of its first
// key line: 8 bytes a slot (the key and the line side by side), in groups
// of eight slots with a byte of tag each, in a table up to 15/16 full, so
// that the most records the format holds fit in 4.5 MiB. A look goes group
// by group and takes a group's eight tags at once; most looks read one
// group's tags and at most one slot, which prefetch() fetches early.
class KeyLines {
 public:
  // The line of the key's first record; 0 when the key is new, which is
  // then kept with `line`.
  long first_line(std::uint64_t key, long line);
  // Brings the key's place into the cache, ahead of first_line.
  void prefetch(std::uint64_t key) const;

 private:
  static constexpr std::size_t kGroup = 8;
  static std::uint64_t hash(std::uint64_t stored);
  std::size_t group_of(std::uint64_t h) const;
  std::uint8_t tag_of(std::uint64_t h) const;
  void grow();

  std::vector<std::uint64_t> slots_;  // 0 free; else key + 1 in the low bits, the line above
  std::vector<std::uint64_t> tags_;   // each group's tags, slot i in byte i; 0 for a free slot
  std::size_t used_ = 0;
  int group_bits_ = 0;  // tags_.size() is 2^group_bits_
};

// What the check of a help source carries from one record to the next.
struct SourceCheckCarry {
  stage1::CompileCarry compile;  // the compile's own (its window numbers are the checks' too)
  KeyLines keys;
  bool store_noted = false;  // the note that the store nears its limit was given
};

// The checks of a help source, handed to stage1::compile as its hook.
// Each record's findings go to the sink in the order of their lines and
// columns, right after the record. A mistake that misplaces lines (a blank
// line or a '*' line between records, a forgotten window line, a
// spelled-out terminator, a window line whose cut reads otherwise) is said
// once, where it is; what follows from it in the same record is not said
// again.
class SourceChecker final : public stage1::RecordHook {
 public:
  // `file` is the index the findings carry.
  SourceChecker(TextDecoder& decoder, FindingSink& sink, std::uint32_t file = 0, SourceCheckCarry from = {});

  void line(stage1::LineRole role, long number, std::string_view text) override;
  void key_line(long number, std::string_view text, std::string_view key) override;
  void window_line(long number, std::string_view text, int read, const stage1::WindowNumbers& before,
                   const stage1::WindowNumbers& after) override;
  void record(const stage1::CompiledRecord& record) override;
  // The source ends where stage one refused it: its last record ends there
  // for want of lines, not by mistake.
  void cut_short(const stage1::CompiledRecord& record) override;
  bool stop() override { return stop_ != 0 && carry_.compile.line >= stop_; }

  // Ends the compile after the record whose last line is this line or
  // lies past it (0: never).
  void stop_after(long line) { stop_ = line; }
  // What the checks carry on after the last record handed over.
  const SourceCheckCarry& carry() const { return carry_; }
  // The key (packed_key) that the last record put in the keys, if any.
  std::optional<std::uint64_t> last_key() const { return last_key_; }
  // After the compile: the finding of its refusal, if any.
  void finish(const stage1::CompileResult& result);

 private:
  void start_record(long key_line, std::string_view text, std::string_view key);

  void misread_window(std::string_view text, int read, const stage1::WindowNumbers& before);
  void key_like_window(std::string_view below);
  void text_line(long number, std::string_view text);
  void end_record(const stage1::CompiledRecord& record, bool cut_short);
  bool misplaced_lines(const stage1::CompiledRecord& record);
  void check_key(const stage1::CompiledRecord& record);
  void check_text(const stage1::CompiledRecord& record);
  // A finding of the record; its message the two pieces one after the other.
  void add(long line, long column, Code code, std::string_view message, std::string_view more = {});
  void send();

  TextDecoder& decoder_;
  FindingSink& sink_;
  std::uint32_t file_;
  SourceCheckCarry carry_;
  long stop_ = 0;
  std::optional<std::uint64_t> last_key_;

  // The record being read.
  long key_line_ = 0;
  bool blank_key_ = false;       // its key line is blank
  bool comment_key_ = false;     // its key line is a '*' line after the first record
  bool has_key_ = false;         // its key is three numbers,
  std::uint64_t key_ = 0;        // these
  std::string quoted_;           // the key line, or the line below a blank one, quoted
  bool window_read_ = false;     // its window line reads as it says
  bool window_pending_ = false;  // a window line of a lone key: the line below decides
  int window_numbers_read_ = 0;
  Code window_code_ = Code::kWindowLineNotNumbers;
  long window_column_ = 1;
  std::string window_message_;  // a finding on the window line, if not empty
  long text_lines_ = 0;
  long spelled_line_ = 0;  // the first text line that spells a terminator
  long spelled_column_ = 0;
  long spelled_index_ = 0;  // which text line it is, from 0
  std::string spelled_message_;
  TextCheck text_check_;
  std::string packed_;  // a window line without its blanks

  // The record's findings, sorted before they go out.
  struct Found {
    long line;
    long column;
    Code code;
    std::size_t from;  // the message in messages_
    std::size_t len;
  };
  std::vector<Found> found_;
  std::string messages_;
  std::string text_;  // a message being built
};

// Compiles the help source as stage one does, writing nothing, with the
// checks as its hook: the findings of its records in order, that of a
// refusal last. `from` resumes at the record after the one that gave it
// (the source then holds the lines after that record).
stage1::CompileResult check_source(platform::TextReader& source, TextDecoder& decoder, FindingSink& sink,
                                   const SourceCheckCarry& from = {});

// A sink that keeps each finding as a Finding of the file named `file`.
class FindingCollector final : public FindingSink {
 public:
  FindingCollector(std::vector<Finding>& out, std::vector<std::string> files) : out_(out), files_(std::move(files)) {}
  void finding(const FindingView& f) override;

 private:
  std::vector<Finding>& out_;
  std::vector<std::string> files_;
};

}  // namespace tool
