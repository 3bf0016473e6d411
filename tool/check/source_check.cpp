// source_check.cpp - findings about a help source, line by line and record
// by record, as stage one's own compilation reads them.
//
// A mistake that misplaces lines (a blank line or a '*' line between
// records, a forgotten window line, a spelled-out terminator, a window line
// whose cut reads otherwise) is said once, where it is; what follows from it
// in the same record (a key that is no number, a text too tall for a window
// it was never meant for) is not said again.
#include "tool/check/source_check.h"

#include <algorithm>
#include <bit>

#include "common/bytes.h"
#include "common/caret.h"
#include "common/help_columns.h"
#include "common/help_key.h"
#include "stage1/warnings.h"
#include "tool/reading/window.h"

namespace tool {

using namespace std::string_view_literals;

namespace {

bool is_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Whether a line reads as a key line: three numbers and then a blank, a TAB
// or the end, the form of "1,2,4 Customer name".
bool looks_like_key(std::string_view line) { return common::is_help_key(common::key_of_line(line)); }

// For a key of three unsigned numbers that the help table cannot hold as
// written: each number with more digits than its column takes, as
// "Viewset 100 has 3 digits, more than the 2 of its column"; empty for any
// other key.
std::string numbers_too_long(std::string_view key) {
  std::string out;
  for (std::size_t cell = 0; cell < common::kKeyCells; ++cell) {
    const std::size_t comma = key.find(',');
    if ((comma == std::string_view::npos) != (cell + 1 == common::kKeyCells)) return {};
    const std::string_view number = key.substr(0, comma);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
    const common::HelpColumn& column = common::kHelpColumns[cell];
    if (number.size() > column.width) {
      out.append(out.empty() ? "" : ", ").append(column.name).append(" ").append(number);
      out.append(" has ").append(std::to_string(number.size())).append(" digits, more than the ");
      out.append(std::to_string(column.width)).append(" of its column");
    }
    key.remove_prefix(comma == std::string_view::npos ? key.size() : comma + 1);
  }
  return out;
}

bool has_letter(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// The spellings of a terminator that authors type when they mean byte 1:
// these may have a comment after them, as a terminator line may ...
constexpr std::string_view kSpelledTerminators[] = {"^A", "<Ctrl-A>", "<Ctrl+A>", "\\x01", "\\001"};
// ... and these, which are also words of a text, only alone on their line.
constexpr std::string_view kSpelledTerminatorWords[] = {"Ctrl-A", "Ctrl+A", "<SOH>", "SOH"};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] | 0x20) != (prefix[i] | 0x20)) return false;
  }
  return true;
}

// Whether a spelling can begin with this byte (either case of a letter):
// most lines begin with none, and need no look at each spelling.
struct FirstBytes {
  bool may[256] = {};
  constexpr FirstBytes() {
    const auto mark = [this](char c) {
      may[static_cast<unsigned char>(c)] = true;
      if (c >= 'A' && c <= 'Z') may[static_cast<unsigned char>(c | 0x20)] = true;
      if (c >= 'a' && c <= 'z') may[static_cast<unsigned char>(c & ~0x20)] = true;
    };
    for (const std::string_view s : kSpelledTerminators) mark(s.front());
    for (const std::string_view s : kSpelledTerminatorWords) mark(s.front());
  }
};
constexpr FirstBytes kSpellingStarts{};

// The spelling of a terminator that the line begins with (after blanks),
// with the column where it begins; empty when there is none.
std::pair<std::string_view, long> spelled_terminator(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at == line.size() || !kSpellingStarts.may[static_cast<unsigned char>(line[at])]) return {};
  const std::string_view rest = line.substr(at);
  const std::string_view alone = rest.substr(0, rest.find_last_not_of(" \t") + 1);
  for (const std::string_view spelling : kSpelledTerminators) {
    if (!starts_with_nocase(rest, spelling)) continue;
    // "^A" must stand alone or before a blank: "^Abc" is more likely text.
    if (rest.size() > spelling.size() && rest[spelling.size()] != ' ' && rest[spelling.size()] != '\t') continue;
    return {rest.substr(0, spelling.size()), static_cast<long>(at) + 1};
  }
  for (const std::string_view word : kSpelledTerminatorWords) {
    if (alone.size() == word.size() && starts_with_nocase(alone, word)) return {alone, static_cast<long>(at) + 1};
  }
  return {};
}

// The first of the four comma-separated numbers of a window line without
// its blanks that has more than the two characters the reading takes (a
// sign counts as one); empty when there is none.
std::string_view wide_number(std::string_view packed) {
  std::size_t from = 0;  // where the number begins
  for (int i = 0; i < 4 && from < packed.size(); ++i) {
    const std::size_t digits_from = from + (packed[from] == '-' || packed[from] == '+' ? 1 : 0);
    std::size_t end = digits_from;
    while (end < packed.size() && common::is_digit(packed[end])) ++end;
    // A number runs to its comma, and is numeric when it holds digits only.
    const bool numeric = end > digits_from && (end == packed.size() || packed[end] == ',');
    if (numeric && end - from > 2) return packed.substr(from, end - from);
    if (!numeric || end == packed.size()) break;
    from = end + 1;
  }
  return {};
}

// "6,12,5,36".
void append_numbers(std::string& out, const stage1::WindowNumbers& n) {
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i > 0) out += ',';
    append_number(out, n[i]);
  }
}

void append_quoted(std::string& out, std::string_view text) {
  out += '\'';
  common::append_caret(out, text);
  out += '\'';
}

// The window's rectangle from its numbers, as the compile gives a record's
// corners.
Window window_of(const stage1::WindowNumbers& n) { return Window{n[0], n[1], n[0] + n[2] - 1, n[1] + n[3] - 1}; }

// Whether a window line is exactly the four numbers read from it, written
// out plainly ("5,10,4,30"): then it reads as it says, with no number
// wider than two characters. Each number of 0 to 99 is read from at least
// its own digits (and a comma, but for the last): a line no longer than
// those holds nothing else.
bool spells_its_numbers(std::string_view line, const stage1::WindowNumbers& numbers) {
  std::size_t len = numbers.size() - 1;
  for (const std::int16_t n : numbers) {
    if (n < 0 || n > 99) return false;
    len += n < 10 ? 1 : 2;
  }
  return line.size() == len;
}

// The line without its blanks and TABs: the line itself when it has none.
std::string_view without_blanks(std::string_view line, std::string& room) {
  if (std::none_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; })) return line;
  room.clear();
  for (const char c : line) {
    if (c != ' ' && c != '\t') room += c;
  }
  return room;
}

}  // namespace

// ==== Keys and their first lines ====

namespace {

constexpr int kLineShift = 30;  // a key + 1 lies below 2^30 (keys below 10^9)
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kLineShift) - 1;
constexpr std::uint64_t kMostLine = (std::uint64_t{1} << (64 - kLineShift)) - 1;

}  // namespace

std::uint64_t KeyLines::hash(std::uint64_t stored) { return stored * 0x9E3779B97F4A7C15ULL; }

std::size_t KeyLines::group_of(std::uint64_t h) const { return static_cast<std::size_t>(h >> (64 - group_bits_)); }

// A used slot's tag: its top bit set, and seven bits of the hash that the
// group's index does not take.
std::uint8_t KeyLines::tag_of(std::uint64_t h) const {
  return static_cast<std::uint8_t>(0x80 | ((h >> (57 - group_bits_)) & 0x7F));
}

void KeyLines::prefetch(std::uint64_t key) const {
  if (tags_.empty()) return;
  const std::size_t g = group_of(hash(key + 1));
  __builtin_prefetch(&tags_[g]);
  __builtin_prefetch(&slots_[g * kGroup]);
}

long KeyLines::first_line(std::uint64_t key, long line) {
  // Up to 15/16 full, which keeps the most records the format holds in
  // 4.5 MiB: the groups keep the looks short even then.
  if ((used_ + 1) * 16 > slots_.size() * 15) grow();
  const std::uint64_t stored = key + 1;
  const std::uint64_t h = hash(stored);
  const std::uint8_t tag = tag_of(h);
  const std::size_t mask = tags_.size() - 1;
  // Groups one, two, three ... on from the last (which visits every group
  // of a table of 2^n), so that full groups do not gather in runs.
  for (std::size_t g = group_of(h), step = 1;; g = (g + step++) & mask) {
    const std::uint64_t tags = tags_[g];
    // The slots whose tag is the key's, then the first free one: a key is
    // put in the first free slot of the groups it runs through, so a group
    // with a free slot ends the look.
    for (std::uint64_t match = common::bytes_equal_exactly(tags, tag); match != 0; match &= match - 1) {
      const std::uint64_t slot = slots_[g * kGroup + static_cast<std::size_t>(std::countr_zero(match)) / 8];
      if ((slot & kKeyMask) == stored) return static_cast<long>(slot >> kLineShift);
    }
    const std::uint64_t free = common::bytes_equal_exactly(tags, 0);
    if (free == 0) continue;
    const auto at = static_cast<std::size_t>(std::countr_zero(free)) / 8;
    // Lines past 2^34 (a source of more than 16 GiB) are kept as the last one.
    const auto kept = std::min(static_cast<std::uint64_t>(std::max(line, 1L)), kMostLine);
    tags_[g] = tags | std::uint64_t{tag} << (8 * at);
    slots_[g * kGroup + at] = stored | kept << kLineShift;
    ++used_;
    return 0;
  }
}

void KeyLines::grow() {
  const std::vector<std::uint64_t> old = std::move(slots_);
  group_bits_ = old.empty() ? 7 : group_bits_ + 1;
  tags_.assign(std::size_t{1} << group_bits_, 0);
  slots_.assign(tags_.size() * kGroup, 0);
  const std::size_t mask = tags_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    const std::uint64_t h = hash(slot & kKeyMask);
    std::size_t g = group_of(h);
    for (std::size_t step = 1; common::bytes_equal_exactly(tags_[g], 0) == 0; ++step) g = (g + step) & mask;
    const auto at = static_cast<std::size_t>(std::countr_zero(common::bytes_equal_exactly(tags_[g], 0))) / 8;
    tags_[g] |= std::uint64_t{tag_of(h)} << (8 * at);
    slots_[g * kGroup + at] = slot;
  }
}

// ==== The checker ====

namespace {

void append_key_line_why(std::string& m) {
  m.append(
      "looks like a key line, not the four numbers top,left,rows,cols: a window line is missing above it, or a key "
      "line is doubled");
}

void append_gives_numbers(std::string& m, int read, const stage1::WindowNumbers& window) {
  m.append("gives ");
  append_number(m, read);
  m.append(
      " of the four numbers top,left,rows,cols: the others are kept from the record before, which makes the "
      "window ");
  append_numbers(m, window);
  if (window[2] < 1 || window[3] < 1) m.append(", a window of no size");
}

}  // namespace

SourceChecker::SourceChecker(TextDecoder& decoder, FindingSink& sink, std::uint32_t file, SourceCheckCarry from)
    : decoder_(decoder), sink_(sink), file_(file), carry_(std::move(from)), text_check_(decoder) {}

void SourceChecker::line(stage1::LineRole role, long number, std::string_view text) {
  using stage1::LineRole;
  switch (role) {
    case LineRole::kComment:
      return;
    case LineRole::kKey:
      start_record(number, text, common::key_of_line(text));
      return;
    case LineRole::kWindow: {
      // Heard without the compile's reading of it: read here.
      stage1::WindowNumbers after = carry_.compile.window;
      const int read = stage1::read_window_numbers(text, after);
      window_line(number, text, read, carry_.compile.window, after);
      return;
    }
    case LineRole::kText:
      if (window_pending_) key_like_window(text);
      text_line(number, text);
      return;
    case LineRole::kTerminator:
    case LineRole::kRefused:
      if (window_pending_) key_like_window(text);
      return;
  }
}

void SourceChecker::key_line(long number, std::string_view text, std::string_view key) {
  start_record(number, text, key);
}

void SourceChecker::start_record(long key_line, std::string_view text, std::string_view key) {
  key_line_ = key_line;
  last_key_.reset();
  blank_key_ = is_blank(text);
  comment_key_ = !blank_key_ && carry_.compile.records > 0 && text.front() == stage1::kCommentByte;
  quoted_.clear();
  if (comment_key_) append_quoted(quoted_, text);
  // The key's numbers, looked up when the record ends: its place in the
  // table is fetched meanwhile.
  has_key_ = false;
  if (!blank_key_ && !comment_key_) {
    if (const std::optional<common::HelpKey> numbers = common::parse_help_key(key)) {
      key_ = packed_key(*numbers);
      has_key_ = true;
      carry_.keys.prefetch(key_);
    }
  }
  window_read_ = false;
  window_pending_ = false;
  window_message_.clear();
  spelled_line_ = 0;
  text_lines_ = 0;
}

// The window line: four numbers in its first 11 characters, read as the
// whole line reads. The window numbers are read whatever the record holds
// otherwise, as the compile reads them.
void SourceChecker::window_line(long number, std::string_view text, int read, const stage1::WindowNumbers& before,
                                const stage1::WindowNumbers& after) {
  static_cast<void>(number);
  carry_.compile.window = after;
  if (blank_key_) {
    // The key line below the blank one, which is read as this window line.
    append_quoted(quoted_, text);
    return;
  }
  if (comment_key_) return;
  if (read != 4 || !spells_its_numbers(text, after)) misread_window(text, read, before);
  if (window_message_.empty()) {
    window_read_ = true;
    text_check_.begin(window_of(carry_.compile.window));
  }
}

// What the window line's misreading says, in window_message_ (with its code
// and column); left empty when the line reads as it says.
void SourceChecker::misread_window(std::string_view text, int read, const stage1::WindowNumbers& before) {
  const stage1::WindowNumbers& window = carry_.compile.window;
  std::string& m = window_message_;
  window_code_ = Code::kWindowLineNotNumbers;
  window_column_ = 1;
  // The line without its blanks gives the numbers it spells.
  const std::string_view packed = without_blanks(text, packed_);
  if (const std::string_view wide = wide_number(packed); !wide.empty()) {
    m.assign("window line ");
    append_quoted(m, text);
    m.append(" holds ");
    append_quoted(m, wide);
    m.append(
        ", a number of more than two characters: the numbers of a window line are read from two characters each, "
        "so the window is ");
    append_numbers(m, window);
    m.append(" (top,left,rows,cols); give each number in two characters at the most");
    return;
  }
  if (read < 4) {
    m.assign("window line ");
    append_quoted(m, text);
    m += ' ';
    // A key line where the window line belongs has its name after the
    // numbers, or the window line after it; three numbers alone are a
    // window line that lacks one.
    if (looks_like_key(text) && common::key_of_line(text).size() < text.size()) {
      append_key_line_why(m);
    } else if (looks_like_key(text)) {
      window_pending_ = true;  // the line below decides
      window_numbers_read_ = read;
    } else if (read == 0 && has_letter(text)) {
      m.append(
          "is text, not the four numbers top,left,rows,cols: the window line is missing, so the record keeps the "
          "window of the record before (");
      append_numbers(m, before);
      m.append(") and loses this line of its text; insert the window line after the key line");
    } else {
      append_gives_numbers(m, read, window);
    }
    return;
  }
  // Without blanks the line spells what it reads.
  if (packed.data() == text.data()) return;
  stage1::WindowNumbers meant = window;
  if (stage1::read_window_numbers(packed, meant) == 4 && meant != window && text.size() > stage1::kWindowChars) {
    window_code_ = Code::kWindowLineCut;
    window_column_ = static_cast<long>(stage1::kWindowChars) + 1;
    m.assign("window line ");
    append_quoted(m, text);
    m.append(" counts only in its first 11 characters, ");
    append_quoted(m, text.substr(0, stage1::kWindowChars));
    m.append(", which give ");
    append_numbers(m, window);
    m.append(" (top,left,rows,cols), not ");
    append_numbers(m, meant);
    m.append("; write it without blanks, ");
    append_numbers(m, meant);
  }
}

// A window line of three numbers alone: a key line when the line below it
// is a window line, a window line that lacks a number otherwise.
void SourceChecker::key_like_window(std::string_view below) {
  window_pending_ = false;
  stage1::WindowNumbers below_numbers = carry_.compile.window;
  if (stage1::read_window_numbers(below, below_numbers) == 4) {
    append_key_line_why(window_message_);
  } else {
    append_gives_numbers(window_message_, window_numbers_read_, carry_.compile.window);
  }
}

void SourceChecker::text_line(long number, std::string_view text) {
  const long index = text_lines_++;
  if (blank_key_ || comment_key_) return;
  // A text line that spells the terminator: the record runs on to the next
  // real terminator and takes in the records before it.
  if (spelled_line_ == 0) {
    const auto [spelling, column] = spelled_terminator(text);
    if (!spelling.empty()) {
      spelled_line_ = number;
      spelled_column_ = column;
      spelled_index_ = index;
      spelled_message_.assign("line ");
      append_quoted(spelled_message_, text);
      spelled_message_.append(" spells a terminator with the characters ");
      append_quoted(spelled_message_, spelling);
      spelled_message_.append(", but a terminator line begins with the byte 1 (Ctrl-A): ");
    }
  }
  if (window_read_) text_check_.add_line(text);
}

void SourceChecker::record(const stage1::CompiledRecord& r) {
  end_record(r, false);
  carry_.compile = stage1::carry_after(r);
}

void SourceChecker::cut_short(const stage1::CompiledRecord& r) { end_record(r, true); }

// The record's findings, in the order of the checks; send() sorts them.
void SourceChecker::end_record(const stage1::CompiledRecord& r, bool cut_short) {
  if (window_pending_) key_like_window("");
  found_.clear();
  messages_.clear();
  if (!((blank_key_ || comment_key_) && misplaced_lines(r))) {
    check_key(r);
    const bool has_window_line = r.window_line != r.key_line;
    if (has_window_line && !window_message_.empty()) add(r.window_line, window_column_, window_code_, window_message_);
    const bool swallowed = spelled_line_ != 0;
    if (swallowed) {
      text_ = spelled_message_;
      if (r.unfinished) {
        text_.append("the record runs on to the end of the source");
      } else {
        text_.append("the record runs on to the terminator on line ");
        append_number(text_, r.window_line + 1 + r.text_lines);
      }
      const long taken = r.text_lines - spelled_index_ - 1;
      if (taken > 0) {
        text_.append(" and takes in the ");
        append_number(text_, taken);
        text_.append(taken == 1 ? " line" : " lines").append(" after this one");
      }
      add(spelled_line_, spelled_column_, Code::kSpelledTerminator, text_);
    }
    if (window_read_ && has_window_line) {
      if (!std::all_of(r.corners.begin(), r.corners.end(), stage1::corner_fits)) {
        if (const auto why = stage1::window_warning(r)) add(r.window_line, 1, Code::kCornerOutOfRange, *why);
      }
      if (!swallowed && !text_check_.clean()) check_text(r);
    }
    if (r.len > kTextNearLimit) {
      text_.assign("the text has ");
      append_number(text_, r.len);
      text_.append(" bytes, near the 32767 that stage one takes at the most");
      add(r.key_line, 1, Code::kTextNearLimit, text_);
    }
    const std::int64_t store_len = std::int64_t{r.offset} + r.len;
    if (!carry_.store_noted && store_len > kStoreNearLimit) {
      carry_.store_noted = true;
      text_.assign("with this record the text store reaches ");
      append_number(text_, store_len);
      text_.append(" bytes, near the 9999999 that stage one takes at the most");
      add(r.key_line, 1, Code::kStoreNearLimit, text_);
    }
    if (r.unfinished && !swallowed && !cut_short) {
      add(r.key_line, 1, Code::kUnfinishedRecord,
          "the source ends inside this record: end its text with a terminator line, a line that begins with the "
          "byte 1 (Ctrl-A)");
    }
  }
  send();
}

// A blank key line or a comment line among the records: said alone.
bool SourceChecker::misplaced_lines(const stage1::CompiledRecord& r) {
  if (blank_key_) {
    if (r.window_line == r.key_line || r.unfinished) {
      add(r.key_line, 1, Code::kBlankLine,
          "blank line after the last record: it is read as the key line of one more record, which has no "
          "terminator; delete it");
    } else {
      text_.assign("blank line between records: it is read as the key line of a record, and the key line below it, ");
      text_.append(quoted_).append(", as the window line; delete it");
      add(r.key_line, 1, Code::kBlankLine, text_);
    }
    return true;
  }
  if (comment_key_) {
    text_.assign("comment line after the first record: ");
    text_.append(quoted_).append(
        " is read as a key line, and the line below it as the window line; move it above the first record, where "
        "comments belong");
    add(r.key_line, 1, Code::kCommentInRecords, text_);
    return true;
  }
  return false;
}

void SourceChecker::check_key(const stage1::CompiledRecord& r) {
  if (has_key_) {
    last_key_ = key_;
    if (const long first = carry_.keys.first_line(key_, r.key_line); first != 0) {
      text_.assign("key ");
      common::append_caret(text_, r.key);
      text_.append(" again (first on line ");
      append_number(text_, first);
      text_.append("): the application finds only the first record with it");
      add(r.key_line, 1, Code::kDuplicateKey, text_);
    }
    return;
  }
  if (const auto why = stage1::key_warning(r)) {
    // Three numbers, one too long: say so, not that they are no numbers.
    constexpr std::string_view kNoNumbers = " is not three numbers: ";
    const std::string too_long = numbers_too_long(r.key);
    const std::size_t cut = why->find(kNoNumbers);
    if (too_long.empty() || cut == std::string::npos) {
      add(r.key_line, 1, Code::kKeyNotNumbers, common::caret_notation(*why));
    } else {
      text_.assign("key ");
      append_quoted(text_, r.key);
      text_.append(": ").append(too_long).append(": ").append(std::string_view(*why).substr(cut + kNoNumbers.size()));
      add(r.key_line, 1, Code::kKeyNotNumbers, text_);
    }
  }
}

// The window's and the text's findings; a text too tall or too wide says
// what the window line should say, counting the frame's two rows and two
// columns.
void SourceChecker::check_text(const stage1::CompiledRecord& r) {
  text_check_.finish([&](Code code, std::string_view m, long text_line, long column) {
    NumberedMessage hint;
    if (code == Code::kTextTooTall) {
      hint << ": give the window " << r.text_lines + 2 << " rows (the third number of its window line)";
    } else if (code == Code::kTextTooWide) {
      hint << ": give the window " << static_cast<long long>(text_check_.widest()) + 2
           << " columns (the fourth number of its window line)";
    }
    if (text_line < 0) {
      add(r.window_line, 1, code, m, hint.text());
    } else {
      add(r.window_line + 1 + text_line, column, code, m, hint.text());
    }
  });
}

void SourceChecker::add(long line, long column, Code code, std::string_view message, std::string_view more) {
  found_.push_back(Found{line, column, code, messages_.size(), message.size() + more.size()});
  messages_.append(message).append(more);
}

// The record's findings by line, then column, then the order of the checks.
void SourceChecker::send() {
  if (found_.empty()) return;
  // An insertion sort: a record has a few findings, most often one.
  for (std::size_t i = 1; i < found_.size(); ++i) {
    const Found f = found_[i];
    std::size_t j = i;
    for (; j > 0 && (found_[j - 1].line > f.line || (found_[j - 1].line == f.line && found_[j - 1].column > f.column));
         --j) {
      found_[j] = found_[j - 1];
    }
    found_[j] = f;
  }
  for (const Found& f : found_) {
    sink_.finding(FindingView{file_, f.line, f.column, f.code, std::string_view(messages_).substr(f.from, f.len)});
  }
}

void SourceChecker::finish(const stage1::CompileResult& result) {
  if (result.refusal == stage1::Refusal::kNone) {
    // A compile the hook stopped has not seen the whole source.
    if (result.records == 0 && !result.stopped) {
      sink_.finding(FindingView{file_, 0, 1, Code::kNoRecords,
                                "the help source holds no record: it is empty or holds only comment lines"});
    }
    return;
  }
  text_.assign(stage1::refusal_reason(result.refusal)).append(": stage one refuses the source and stops here");
  sink_.finding(FindingView{file_, result.refusal_line, 1, Code::kRefused, text_});
}

stage1::CompileResult check_source(platform::TextReader& source, TextDecoder& decoder, FindingSink& sink,
                                   const SourceCheckCarry& from) {
  platform::TextWriter store(nullptr);
  platform::TextWriter index(nullptr);
  SourceChecker checker(decoder, sink, 0, from);
  const stage1::CompileResult result = stage1::compile(source, store, index, &checker, from.compile);
  checker.finish(result);
  return result;
}

void FindingCollector::finding(const FindingView& f) {
  out_.push_back(
      Finding{files_[f.file], f.line, f.column, code_entry(f.code).severity, f.code, std::string(f.message)});
}

std::vector<Finding> check_source_bytes(std::string_view bytes, const std::string& file, TextDecoder& decoder) {
  std::vector<Finding> findings;
  FindingCollector collect(findings, {file});
  platform::TextReader reader(bytes);
  check_source(reader, decoder, collect);
  fold_repeats(findings);
  return findings;
}

}  // namespace tool
