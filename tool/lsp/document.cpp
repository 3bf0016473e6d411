// document.cpp - an open help source: the editor's changes applied to its
// bytes, the records they touch compiled and checked again, and the
// findings worked out from the records when they are asked for.
#include "tool/lsp/document.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/text_stream.h"
#include "stage1/line_reader.h"
#include "tool/check/checks.h"
#include "tool/check/source_check.h"

namespace tool::lsp {

namespace {

// Records apart by at most this many records are checked again in one
// compile when their findings' words are wanted.
constexpr std::size_t kRecheckGap = 64;

// Up to this many keys changed by an edit, their duplicates are found again
// by looking at those keys alone; more, and at every key.
constexpr std::size_t kFewKeys = 64;

// "character U+20AC"; the character itself is left out, since the
// messages go to the editor as code page text.
std::string character_name(char32_t code_point) {
  char buf[24];
  // NOLINTNEXTLINE(cert-err33-c): it fits
  std::snprintf(buf, sizeof buf, "character U+%04X", static_cast<unsigned>(code_point));
  return buf;
}

void count(FindingCounts& counts, Severity severity, long n = 1) {
  std::size_t& c = severity == Severity::kError     ? counts.errors
                   : severity == Severity::kWarning ? counts.warnings
                                                    : counts.notes;
  c = static_cast<std::size_t>(static_cast<long>(c) + n);
}

std::uint32_t moved(std::uint32_t line, long by) {
  return static_cast<std::uint32_t>(static_cast<long long>(line) + by);
}

}  // namespace

stage1::WindowNumbers SourceRecord::window_numbers() const {
  const auto [top, left, bottom, right] = corners;
  return {top, left, static_cast<std::int16_t>(bottom - top + 1), static_cast<std::int16_t>(right - left + 1)};
}

// The hook of a compile that checks records again: each record as a
// SourceRecord with its findings counted, until it ends where an old
// record ended with the same window numbers carried on (when an edit
// gives where its new bytes end).
class Document::Recompile final : public stage1::RecordHook, public FindingSink {
 public:
  // Where an edit's bytes end, and how it moved the lines after it.
  struct Edit {
    std::size_t new_to;
    long line_shift;
    bool old_to_starts_line;  // the bytes after the edit began a line before it
  };

  Recompile(const Document& doc, const SourceCheckCarry& carry, const Edit* edit, std::size_t first_old)
      : doc_(doc), checker_(doc.decoder_, *this, 0, carry), edit_(edit), old_(first_old) {}

  void line(stage1::LineRole role, long number, std::string_view text) override { checker_.line(role, number, text); }
  void cut_short(const stage1::CompiledRecord& r) override { checker_.cut_short(r); }
  bool stop() override { return lined_up_; }

  void record(const stage1::CompiledRecord& r) override {
    found_ = SourceRecord{};
    checker_.record(r);
    SourceRecord s = found_;
    s.key_line = static_cast<std::uint32_t>(r.key_line);
    s.window_line = static_cast<std::uint32_t>(r.window_line);
    s.last_line = static_cast<std::uint32_t>(r.last_line);
    s.text_lines = static_cast<std::uint32_t>(r.text_lines);
    s.offset = r.offset;
    s.len = r.len;
    s.longest = r.longest;
    s.corners = r.corners;
    s.key_len = static_cast<std::uint16_t>(r.key.size());
    s.unfinished = r.unfinished;
    if (const std::optional<std::uint64_t> key = checker_.last_key()) s.key = static_cast<std::uint32_t>(*key + 1);
    records.push_back(s);
    if (edit_ != nullptr && !r.unfinished) line_up(r);
  }

  // Counts the record's findings; those that depend on other records are
  // worked out over all of them.
  void finding(const FindingView& f) override {
    if (f.code == Code::kDuplicateKey || f.code == Code::kStoreNearLimit) return;
    const Severity severity = code_entry(f.code).severity;
    std::uint8_t& n = severity == Severity::kError     ? found_.errors
                      : severity == Severity::kWarning ? found_.warnings
                                                       : found_.notes;
    if (n < UINT8_MAX) ++n;
    if (f.code == Code::kUtf8Text) found_.utf8_text = true;
  }

  std::vector<SourceRecord> records;
  // The first old record kept after the new ones (when lined up).
  std::size_t kept_from() const { return old_; }
  bool lined_up() const { return lined_up_; }

 private:
  void line_up(const stage1::CompiledRecord& r) {
    const SourceText& s = doc_.source_;
    const long next = r.last_line + 1;
    if (next > s.line_count()) return;
    const std::size_t at = s.line_start(next);
    // The line after the record lies wholly in the bytes the edit left, and
    // began a line before the edit too; and the source goes on there (a
    // byte 26 put in right after the record ends it).
    if (at < edit_->new_to || (at == edit_->new_to && !edit_->old_to_starts_line)) return;
    if (at >= doc_.eof_) return;
    const long old_line = next - edit_->line_shift;
    const std::vector<SourceRecord>& old = doc_.records_;
    while (old_ < old.size() && static_cast<long>(old[old_].key_line) < old_line) ++old_;
    if (old_ == old.size() || static_cast<long>(old[old_].key_line) != old_line) return;
    const stage1::WindowNumbers before = old_ > 0 ? old[old_ - 1].window_numbers() : stage1::WindowNumbers{0, 0, 0, 0};
    lined_up_ = before == r.window;
  }

  const Document& doc_;
  SourceChecker checker_;
  const Edit* edit_;
  std::size_t old_;
  bool lined_up_ = false;
  SourceRecord found_;
};

Document::Document(std::string uri, long version, std::string_view text, const CodePageEncoder& encoder,
                   TextDecoder& decoder, PositionEncoding units)
    : uri_(std::move(uri)),
      file_(file_name_of(uri_)),
      version_(version),
      source_(text, encoder, units),
      decoder_(decoder) {
  check_whole();
}

void Document::replace(const Position& start, const Position& end, std::string_view text) {
  const std::size_t from = source_.offset_of(start);
  const std::size_t to = std::max(from, source_.offset_of(end));
  const bool to_starts_line = source_.starts_line(to);
  const bool first = !changes_.any;
  if (first) changes_ = Changes{true, false, from, to, false, source_.line_count(), eof_};
  const SourceText::Replaced r = source_.replace_bytes(from, to, text);
  if (first) {
    changes_.to = r.new_to;
    changes_.to_starts_line = to_starts_line;
    return;
  }
  // The stretch takes this edit in; an end after the edit moves with the
  // bytes before it. (An edit that ends where the stretch ended leaves
  // unknown whether a line began there before.)
  changes_.from = std::min(changes_.from, from);
  if (changes_.to > to) {
    changes_.to = static_cast<std::size_t>(static_cast<std::int64_t>(changes_.to) +
                                           static_cast<std::int64_t>(r.new_to) - static_cast<std::int64_t>(to));
  } else {
    changes_.to_starts_line = to > changes_.to && to_starts_line;
    changes_.to = r.new_to;
  }
}

void Document::replace_all(std::string_view text) {
  source_.replace_all(text);
  changes_.any = true;
  changes_.whole = true;
}

void Document::changed(long version) {
  version_ = version;
  kept_symbols_ = std::string();
  kept_folds_ = std::string();
  if (!changes_.any) return;
  const Changes c = changes_;
  changes_ = Changes{};
  if (c.whole || refused_) return check_whole();
  recheck(c);
}

std::size_t Document::first_eof_byte(std::size_t from) const {
  const std::string& b = source_.bytes();
  if (from >= b.size()) return b.size();
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes, not a C string
  const void* at = std::memchr(b.data() + from, platform::kEndOfText, b.size() - from);
  return at == nullptr ? b.size() : static_cast<std::size_t>(static_cast<const char*>(at) - b.data());
}

void Document::recheck(const Changes& c) {
  // Bytes past the source's end for stage one change nothing but
  // themselves. (A byte 26 put in ends the compile there, and no record
  // after it lines up; one taken out leaves no old record after the edit
  // to line up with.)
  if (c.eof < c.from) return settle(false);
  eof_ = first_eof_byte(c.from);

  // The record that holds the edit's first line (the last one when the
  // source ended inside it), the one before it unchanged.
  const long first_line = source_.line_of(c.from);
  std::size_t k = static_cast<std::size_t>(
      std::lower_bound(records_.begin(), records_.end(), first_line,
                       [](const SourceRecord& rec, long line) { return static_cast<long>(rec.last_line) < line; }) -
      records_.begin());
  if (k == records_.size() && k > 0 && records_.back().unfinished) --k;

  SourceCheckCarry carry;
  carry.compile = carry_into(k);
  carry.store_noted = true;  // worked out over all records
  const std::size_t start = k == 0 ? 0 : source_.line_start(carry.compile.line + 1);
  const Recompile::Edit e{c.to, source_.line_count() - c.lines, c.to_starts_line};
  Recompile hook(*this, carry, &e, k);
  platform::TextReader reader(std::string_view(source_.bytes()).substr(start));
  platform::TextWriter store(nullptr);
  platform::TextWriter index(nullptr);
  const stage1::CompileResult result = stage1::compile(reader, store, index, &hook, carry.compile);
  if (result.refusal != stage1::Refusal::kNone) return check_whole();

  // The new records in place of the old ones they replace; those after
  // them moved by the lines and store bytes the edit added.
  const std::size_t kept = hook.lined_up() ? hook.kept_from() : records_.size();
  if (kept < records_.size()) {
    const std::int32_t end =
        hook.records.empty() ? carry.compile.offset : hook.records.back().offset + hook.records.back().len;
    const std::int64_t offset_shift = std::int64_t{end} - records_[kept].offset;
    for (std::size_t i = kept; i < records_.size(); ++i) {
      SourceRecord& rec = records_[i];
      rec.key_line = moved(rec.key_line, e.line_shift);
      rec.window_line = moved(rec.window_line, e.line_shift);
      rec.last_line = moved(rec.last_line, e.line_shift);
      rec.offset = static_cast<std::int32_t>(rec.offset + offset_shift);
    }
    // The store grown past what stage one takes is refused there.
    const SourceRecord& last = records_.back();
    if (std::int64_t{last.offset} + last.len > stage1::kMaxStoreLen) {
      records_.clear();
      return check_whole();
    }
  }
  // The same keys in the same order leave the duplicates as they were;
  // other keys change those of their own records only.
  const bool keys_changed =
      !std::equal(records_.begin() + static_cast<std::ptrdiff_t>(k),
                  records_.begin() + static_cast<std::ptrdiff_t>(kept), hook.records.begin(), hook.records.end(),
                  [](const SourceRecord& a, const SourceRecord& b) { return a.key == b.key; });
  std::vector<std::uint32_t> touched;
  if (keys_changed) {
    for (std::size_t i = k; i < kept; ++i) touched.push_back(records_[i].key);
    for (const SourceRecord& rec : hook.records) touched.push_back(rec.key);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  }
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(k),
                 records_.begin() + static_cast<std::ptrdiff_t>(kept));
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(k), hook.records.begin(), hook.records.end());
  const Splice splice{k, kept,
                      static_cast<std::ptrdiff_t>(hook.records.size()) - static_cast<std::ptrdiff_t>(kept - k)};
  if (!keys_changed) {
    retie_duplicates(splice, {});
    return settle(false);
  }
  if (touched.size() > kFewKeys) return settle(true);
  retie_duplicates(splice, touched);
  settle(false);
}

void Document::retie_duplicates(const Splice& splice, const std::vector<std::uint32_t>& touched) {
  // The duplicates of the other keys, at the records' places after the
  // splice. (With keys touched, a record replaced had one of them; with
  // none, the records in place of the replaced ones have their keys.)
  const auto moved_index = [&](std::uint32_t i) {
    return i < splice.to ? i : static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(i) + splice.shift);
  };
  std::vector<Duplicate> others;
  for (const Duplicate& d : duplicates_) {
    if (!touched.empty() && d.record >= splice.from && d.record < splice.to) continue;
    const Duplicate at{moved_index(d.record), moved_index(d.first)};
    if (std::binary_search(touched.begin(), touched.end(), records_[at.record].key)) continue;
    others.push_back(at);
    records_[at.record].duplicate = true;
  }
  if (touched.empty()) {
    duplicates_ = std::move(others);
    return;
  }
  // The records of the touched keys, found again in one pass; most keys
  // are passed over by one bit.
  std::uint64_t bits = 0;
  for (const std::uint32_t key : touched) bits |= std::uint64_t{1} << (key & 63);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> firsts;  // key, its first record
  std::vector<Duplicate> fresh;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    SourceRecord& r = records_[i];
    if (r.key == 0 || (bits >> (r.key & 63) & 1) == 0) continue;
    if (!std::binary_search(touched.begin(), touched.end(), r.key)) continue;
    const auto first = std::find_if(firsts.begin(), firsts.end(), [&](const auto& f) { return f.first == r.key; });
    r.duplicate = first != firsts.end();
    if (r.duplicate) {
      fresh.push_back(Duplicate{static_cast<std::uint32_t>(i), first->second});
    } else {
      firsts.emplace_back(r.key, static_cast<std::uint32_t>(i));
    }
  }
  duplicates_.clear();
  std::merge(others.begin(), others.end(), fresh.begin(), fresh.end(), std::back_inserter(duplicates_),
             [](const Duplicate& a, const Duplicate& b) { return a.record < b.record; });
}

void Document::check_whole() {
  eof_ = first_eof_byte(0);
  records_.clear();
  refused_ = false;
  refused_findings_.clear();
  SourceCheckCarry carry;
  carry.store_noted = true;
  Recompile hook(*this, carry, nullptr, 0);
  {
    platform::TextReader reader{std::string_view(source_.bytes())};
    platform::TextWriter store(nullptr);
    platform::TextWriter index(nullptr);
    const stage1::CompileResult result = stage1::compile(reader, store, index, &hook);
    refused_ = result.refusal != stage1::Refusal::kNone;
  }
  records_ = std::move(hook.records);
  if (refused_) {
    // The findings of the whole check, which stops at the refusal, with
    // the characters that became '?' among them.
    refused_findings_ = check_source_bytes(source_.bytes(), file_, decoder_);
    for (const SourceText::Lacking& l : source_.lacking()) refused_findings_.push_back(not_in_code_page(l));
    sort_findings(refused_findings_);
  }
  settle(true);
}

void Document::settle(bool keys_changed) {
  counts_ = FindingCounts{};
  store_noted_ = records_.size();
  utf8_first_ = records_.size();
  utf8_count_ = 0;
  if (refused_) {
    duplicates_.clear();
    counts_ = count_findings(refused_findings_);
    return;
  }
  if (keys_changed) {
    // Each key with the first record that has it (its index + 1 kept as
    // the "line").
    duplicates_.clear();
    KeyLines keys;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      SourceRecord& r = records_[i];
      r.duplicate = false;
      if (r.key == 0) continue;
      if (const long first = keys.first_line(r.key - 1, static_cast<long>(i) + 1); first != 0) {
        duplicates_.push_back(Duplicate{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(first - 1)});
        r.duplicate = true;
      }
    }
  }
  count(counts_, code_entry(Code::kDuplicateKey).severity, static_cast<long>(duplicates_.size()));
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const SourceRecord& r = records_[i];
    counts_.errors += r.errors;
    counts_.warnings += r.warnings;
    counts_.notes += r.notes;
    if (store_noted_ == records_.size() && std::int64_t{r.offset} + r.len > kStoreNearLimit) {
      store_noted_ = i;
      count(counts_, code_entry(Code::kStoreNearLimit).severity);
    }
    if (r.utf8_text && utf8_count_++ == 0) utf8_first_ = i;
  }
  // The utf8-text notes are given once for the file.
  if (utf8_count_ > 1) count(counts_, code_entry(Code::kUtf8Text).severity, -static_cast<long>(utf8_count_ - 1));
  count(counts_, code_entry(Code::kNotInCodePage).severity, static_cast<long>(source_.lacking_count()));
}

stage1::CompileCarry Document::carry_into(std::size_t i) const {
  if (i == 0) return {};
  const SourceRecord& before = records_[i - 1];
  return stage1::CompileCarry{static_cast<long>(before.last_line), static_cast<long>(i), before.window_numbers(),
                              before.offset + before.len, true};
}

namespace {

// Keeps the findings of the stage-one lines first to last.
class Collect final : public FindingSink {
 public:
  Collect(std::vector<Finding>& out, const std::string& file, long first, long last)
      : out_(out), file_(file), first_(first), last_(last) {}
  void finding(const FindingView& f) override {
    if (f.line < first_ || f.line > last_) return;
    out_.push_back(Finding{file_, f.line, f.column, code_entry(f.code).severity, f.code, std::string(f.message)});
  }

 private:
  std::vector<Finding>& out_;
  const std::string& file_;
  long first_;
  long last_;
};

}  // namespace

std::vector<Finding> Document::findings(long first_line, long last_line, std::size_t limit) const {
  std::vector<Finding> found;
  if (refused_) {
    for (const Finding& f : refused_findings_) {
      if (found.size() == limit) break;
      if (f.line >= first_line && f.line <= last_line) found.push_back(f);
    }
    return found;
  }
  const std::size_t n = records_.size();
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(records_.begin(), records_.end(), first_line,
                       [](const SourceRecord& rec, long line) { return static_cast<long>(rec.last_line) < line; }) -
      records_.begin());
  const auto wanted = [&](std::size_t at) {
    return records_[at].has_findings() || records_[at].duplicate || at == store_noted_;
  };
  const auto within = [&](std::size_t at) { return at < n && static_cast<long>(records_[at].key_line) <= last_line; };
  Collect collect(found, file_, first_line, last_line);
  while (found.size() < limit) {
    while (within(i) && !wanted(i)) ++i;
    if (!within(i)) break;
    // The records from i to b, checked again in one compile: those with
    // findings and the few between them.
    std::size_t b = i;
    std::size_t expected = found.size() + records_[i].findings() + (i == store_noted_ ? 1 : 0);
    for (std::size_t j = i + 1; within(j) && j - b <= kRecheckGap && expected < limit; ++j) {
      if (!wanted(j)) continue;
      b = j;
      expected += records_[j].findings() + (j == store_noted_ ? 1 : 0);
    }
    SourceCheckCarry carry;
    carry.compile = carry_into(i);
    // The keys whose first record lies before these: what the check would
    // have seen of them.
    for (auto d = std::lower_bound(duplicates_.begin(), duplicates_.end(), i,
                                   [](const Duplicate&x, std::size_t at) { return x.record < at; });
         d != duplicates_.end() && d->record <= b; ++d) {
      if (d->first < i) carry.keys.first_line(records_[d->record].key - 1, records_[d->first].key_line);
    }
    carry.store_noted = store_noted_ < i || store_noted_ > b;
    const std::size_t from = i == 0 ? 0 : source_.line_start(carry.compile.line + 1);
    const std::size_t to = source_.line_start(static_cast<long>(records_[b].last_line) + 1);
    platform::TextReader reader(std::string_view(source_.bytes()).substr(from, to - from));
    platform::TextWriter store(nullptr);
    platform::TextWriter index(nullptr);
    const std::size_t before = found.size();
    SourceChecker checker(decoder_, collect, 0, carry);
    checker.stop_after(records_[b].last_line);
    stage1::compile(reader, store, index, &checker, carry.compile);
    // The utf8-text note is given once, on its first record, with how many
    // more there are.
    const auto end = std::remove_if(found.begin() + static_cast<std::ptrdiff_t>(before), found.end(), [&](Finding& f) {
      if (f.code != Code::kUtf8Text) return false;
      if (utf8_first_ >= n) return true;
      const SourceRecord& first = records_[utf8_first_];
      if (f.line < static_cast<long>(first.key_line) || f.line > static_cast<long>(first.last_line)) return true;
      if (utf8_count_ > 1) f.message += more_like_it(utf8_count_ - 1);
      return false;
    });
    found.erase(end, found.end());
    i = b + 1;
  }
  if (found.size() > limit) found.resize(limit);
  // The characters that became '?', among them by place.
  const std::size_t from = source_.line_start(first_line);
  const std::size_t to = last_line >= source_.line_count() ? source_.bytes().size() : source_.line_start(last_line + 1);
  std::vector<Finding> lacking;
  for (const SourceText::Lacking& l : source_.lacking(from, to, limit)) lacking.push_back(not_in_code_page(l));
  if (lacking.empty()) return found;
  std::vector<Finding> merged;
  merged.reserve(std::min(limit, found.size() + lacking.size()));
  std::merge(
      std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()),
      std::make_move_iterator(lacking.begin()), std::make_move_iterator(lacking.end()), std::back_inserter(merged),
      [](const Finding& a, const Finding& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; });
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}

Finding Document::not_in_code_page(const SourceText::Lacking& l) const {
  // A character that became '?' is saved as something other than what the
  // editor shows.
  const long line = source_.line_of(l.byte);
  return Finding{file_,
                 line,
                 static_cast<long>(l.byte - source_.line_start(line)) + 1,
                 code_entry(Code::kNotInCodePage).severity,
                 Code::kNotInCodePage,
                 character_name(l.code_point) + " is not in code page " + std::to_string(decoder_.code_page()) +
                     ": it is saved as '?'"};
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
