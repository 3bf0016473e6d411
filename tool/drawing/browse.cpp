// browse.cpp - the browser's state, keys and screen.
#include "tool/drawing/browse.h"

#include <algorithm>

#include "platform/terminal_sequences.h"
#include "tool/drawing/screen.h"
#include "tool/reading/record_view.h"
#include "tool/reading/text_store.h"

namespace tool {

namespace {

using platform::Key;
using platform::KeyKind;
using platform::Move;
namespace vt = platform::vt;

constexpr char kBackspace = 8;
constexpr char kDelete = 127;

// `text` cut or filled with blanks to `width` characters (UTF-8).
std::string fitted(const std::string& text, std::size_t width) {
  // Counts characters, not bytes, so that a multibyte character is neither split nor counted
  // twice; resize does both the cutting and the filling.
  std::vector<std::string> chars = split_utf8(text);
  chars.resize(width, " ");
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

constexpr std::size_t kPageWidth = 80;
constexpr std::size_t kWrapIndent = 4;

// `text` (UTF-8) broken at blanks into lines of at most kPageWidth
// characters, those after the first indented by kWrapIndent; a word longer
// than a line is cut where the line ends. Blanks within a line stay as
// they are (a message may quote a line of the source).
void append_wrapped(const std::string& text, std::vector<std::string>& lines) {
  const std::vector<std::string> chars = split_utf8(text);
  std::string line;
  std::size_t width = 0;  // characters on `line`
  bool fresh = true;      // no word on `line` yet
  const auto break_line = [&] {
    lines.push_back(line);
    line.assign(kWrapIndent, ' ');
    width = kWrapIndent;
    fresh = true;
  };
  std::size_t blanks = 0;  // before the next word
  for (std::size_t i = 0; i < chars.size();) {
    if (chars[i] == " ") {
      ++blanks;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < chars.size() && chars[end] != " ") ++end;
    if (!fresh && width + blanks + (end - i) > kPageWidth) {
      break_line();
    } else {
      for (; blanks > 0 && width < kPageWidth; --blanks, ++width) line += ' ';
    }
    blanks = 0;
    for (; i < end; ++i) {
      if (width >= kPageWidth) break_line();
      line += chars[i];
      ++width;
    }
    fresh = false;
  }
  lines.push_back(line);
}

// ?, h and F1 show the keys.
bool asks_for_keys(const Key& key) {
  return key.is('?') || key.is('h') || (key.kind == KeyKind::kOther && key.move == Move::kF1);
}

// The page of keys.
constexpr const char* kKeyLines[] = {
    "The keys of tavrelh browse",
    "",
    "PageDown, Down, n, Space  the next record",
    "PageUp, Up, p             the previous record",
    "Home, End                 the first, the last record",
    "/ text Enter              the next record whose key or text holds the text",
    "                          (any case); n then finds the next one; / Enter",
    "                          alone ends the search",
    "g key Enter               the record with that key (1,2,1)",
    "                          (while typing: Backspace takes back, Esc gives up)",
    "f                         every finding of the record, each message whole",
    "e                         $EDITOR (else vi) at the record's key line, for a",
    "                          help source; it is read again on return",
    "?, F1, h                  these keys",
    "q, Esc                    quit",
    "",
    "A help source is read again each time it is saved; the view stays on the",
    "record with the same key.",
    "",
    "On a page like this one, Up, Down, PageUp, PageDown, Home and End scroll",
    "it, f and ? show the other page, and any other key goes back to the window.",
};

}  // namespace

Browser::Browser(RecordSet set, TextDecoder& decoder) : set_(std::move(set)), decoder_(decoder) {}

Browser::Browser(RecordSet set, std::vector<Finding> findings, TextDecoder& decoder)
    : set_(std::move(set)), decoder_(decoder) {
  set_findings(std::move(findings));
}

std::size_t Browser::record_of(const Finding& f) const {
  const std::size_t n = set_.size();
  if (f.line <= 0) return n;
  if (!set_.source) return static_cast<std::size_t>(f.line) <= n ? static_cast<std::size_t>(f.line) - 1 : n;
  // The record whose lines hold the finding's line: the last that starts
  // at or before it.
  std::size_t low = 0;
  std::size_t high = n;  // the first record that starts after the line
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (f.line < set_.key_line(mid)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low == 0 ? n : low - 1;
}

void Browser::set_findings(std::vector<Finding> findings) {
  checked_ = true;
  found_.clear();
  found_in_.clear();
  general_.clear();
  std::vector<std::pair<std::size_t, std::size_t>> order;  // record, finding
  for (std::size_t k = 0; k < findings.size(); ++k) {
    const std::size_t at = record_of(findings[k]);
    if (at < set_.size()) {
      order.emplace_back(at, k);
    } else {
      general_.push_back(std::move(findings[k]));
    }
  }
  // Findings sorted by line are in record order already; the sort keeps
  // the order of those of one record whatever order they came in.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  found_.reserve(order.size());
  found_in_.reserve(order.size());
  for (const auto& [at, k] : order) {
    found_in_.push_back(at);
    found_.push_back(std::move(findings[k]));
  }
}

void Browser::replace(RecordSet set, std::vector<Finding> findings) {
  // The record to stay on: the one an earlier version could not show (a
  // save caught half-written has fewer records), else the current one.
  if (!sought_ && current_ < set_.size()) {
    const std::string key = set_.key(current_);
    std::size_t nth = 0;
    for (std::size_t i = 0; i < current_; ++i) nth += set_.key(i) == key;
    sought_ = Sought{key, nth};
  }
  std::size_t next = current_;
  bool found = false;
  if (sought_) {
    for (std::size_t i = 0, seen = 0; i < set.size(); ++i) {
      if (set.key(i) == sought_->key && seen++ == sought_->nth) {
        next = i;
        found = true;
        break;
      }
    }
  }
  if (found) sought_.reset();
  set_ = std::move(set);
  set_findings(std::move(findings));
  search_text_.clear();
  search_at_.clear();
  searchable_ = false;
  current_ = set_.empty() ? 0 : std::min(next, set_.size() - 1);
}

long Browser::edit_line() const { return current_ < set_.size() ? set_.key_line(current_) : 1; }

void Browser::move_to(std::size_t i) {
  if (!set_.empty()) current_ = std::min(i, set_.size() - 1);
}

void Browser::make_search_text() {
  searchable_ = true;
  search_at_.reserve(set_.size() + 1);
  for (std::size_t i = 0; i < set_.size(); ++i) {
    const SetRecord r = set_[i];
    search_at_.push_back(search_text_.size());
    search_text_ += ascii_lowered(r.key);
    search_text_ += '\n';
    search_text_ += ascii_lowered(decoder_.text(r.text));
    search_text_ += '\n';
  }
  search_at_.push_back(search_text_.size());
}

// The first record from `first` on, going round, whose key or text holds
// the search.
void Browser::search_from(std::size_t first) {
  if (!searchable_) make_search_text();
  const std::string wanted = ascii_lowered(search_);
  const std::size_t n = set_.size();
  const std::size_t from = search_at_[std::min(first, n)];
  std::size_t at = search_text_.find(wanted, from);
  const bool round = at == std::string::npos;
  if (round) at = search_text_.find(wanted);
  if (at == std::string::npos) {
    note_ = "no record holds '" + search_ + "'";
    return;
  }
  current_ =
      static_cast<std::size_t>(std::upper_bound(search_at_.begin(), search_at_.end(), at) - search_at_.begin()) - 1;
  if (round) note_ = "search went round to the first record";
}

void Browser::go_to_key(const std::string& key) {
  for (std::size_t i = 0; i < set_.size(); ++i) {
    if (set_.key(i) == key) {
      current_ = i;
      return;
    }
  }
  note_ = "no record with key " + key;
}

// A key while a search or a key is being typed.
Browser::Action Browser::typed(const Key& key) {
  const Typing typing = typing_;
  switch (key.kind) {
    case KeyKind::kEnter:
      typing_ = Typing::kNone;
      if (typing == Typing::kGoto) {
        if (!input_.empty()) go_to_key(input_);
      } else {
        // Entering an empty search clears the old one, after which n steps to the next record
        // again. Esc leaves the old search in place.
        search_ = input_;
        if (!search_.empty()) search_from(current_ + 1);
      }
      return Action::kRedraw;
    case KeyKind::kEsc:
    case KeyKind::kCtrlC:
      typing_ = Typing::kNone;
      return Action::kRedraw;
    case KeyKind::kChar:
      if (key.ch == kBackspace || key.ch == kDelete) {
        if (!input_.empty()) input_.pop_back();
        while (!input_.empty() && (static_cast<unsigned char>(input_.back()) & 0xC0) == 0x80) input_.pop_back();
      } else if (static_cast<unsigned char>(key.ch) >= 0x20) {
        // The cast to unsigned in the test above lets bytes from 0x80 up through, which a signed
        // char would make negative; control bytes are dropped.
        input_ += key.ch;
      }
      return Action::kRedraw;
    default:
      return Action::kNone;
  }
}

Browser::Action Browser::key(const Key& key) {
  const bool noted = !note_.empty() || !mark_.empty();
  const std::size_t before = current_;
  const Action action = act(key);
  // Where the user has moved to is the record to stay on from now.
  if (current_ != before) sought_.reset();
  // A note or a mark stands until the next key, even one that moves nothing.
  return action == Action::kNone && noted ? Action::kRedraw : action;
}

void Browser::open_page(Page page) {
  page_ = page;
  page_top_ = 0;
}

Browser::Action Browser::page_key(const Key& key) {
  const std::size_t lines = page_lines().size();
  const std::size_t last_top = lines > kPageRows ? lines - kPageRows : 0;
  const std::size_t top = std::min(page_top_, last_top);
  if (key.kind == KeyKind::kOther) {
    switch (key.move) {
      case Move::kDown:
        page_top_ = std::min(top + 1, last_top);
        return Action::kRedraw;
      case Move::kUp:
        page_top_ = top == 0 ? 0 : top - 1;
        return Action::kRedraw;
      case Move::kPageDown:
        page_top_ = std::min(top + kPageRows, last_top);
        return Action::kRedraw;
      case Move::kPageUp:
        page_top_ = top > kPageRows ? top - kPageRows : 0;
        return Action::kRedraw;
      case Move::kHome:
        page_top_ = 0;
        return Action::kRedraw;
      case Move::kEnd:
        page_top_ = last_top;
        return Action::kRedraw;
      case Move::kNone:
      case Move::kLeft:
      case Move::kRight:
      case Move::kF1:
        break;
    }
  }
  // The key of the other page shows that page.
  if (asks_for_keys(key)) {
    open_page(Page::kKeys);
  } else if (key.is('f') && set_.whole()) {
    open_page(Page::kFindings);
  } else {
    page_ = Page::kWindow;
  }
  return Action::kRedraw;
}

Browser::Action Browser::act(const Key& key) {
  if (key.kind == KeyKind::kEnded || key.kind == KeyKind::kSignal) return Action::kQuit;
  note_.clear();
  mark_.clear();
  if (page_ != Page::kWindow) return page_key(key);
  if (typing_ != Typing::kNone) return typed(key);
  const std::size_t last = set_.empty() ? 0 : set_.size() - 1;
  if (key.kind == KeyKind::kEsc || key.is('q') || key.is('Q')) return Action::kQuit;
  if (asks_for_keys(key)) {
    open_page(Page::kKeys);
    return Action::kRedraw;
  }
  // A preview answers only the ways out and the keys' page until every
  // record is there.
  if (!set_.whole()) return Action::kNone;
  if (key.kind == KeyKind::kOther) {
    switch (key.move) {
      case Move::kDown:
      case Move::kPageDown:
        move_to(current_ + 1);
        return Action::kRedraw;
      case Move::kUp:
      case Move::kPageUp:
        move_to(current_ == 0 ? 0 : current_ - 1);
        return Action::kRedraw;
      case Move::kHome:
        move_to(0);
        return Action::kRedraw;
      case Move::kEnd:
        move_to(last);
        return Action::kRedraw;
      case Move::kNone:
      case Move::kLeft:
      case Move::kRight:
      case Move::kF1:
        return Action::kNone;
    }
  }
  if (key.kind != KeyKind::kChar) return Action::kNone;
  switch (key.ch) {
    case 'n':
    case ' ':
      if (key.ch == 'n' && !search_.empty() && !set_.empty()) {
        search_from(current_ + 1);
      } else {
        move_to(current_ + 1);
      }
      return Action::kRedraw;
    case 'p':
      move_to(current_ == 0 ? 0 : current_ - 1);
      return Action::kRedraw;
    case '/':
      typing_ = Typing::kSearch;
      input_.clear();
      return Action::kRedraw;
    case 'g':
      typing_ = Typing::kGoto;
      input_.clear();
      return Action::kRedraw;
    case 'f':
      open_page(Page::kFindings);
      return Action::kRedraw;
    case 'e':
      if (set_.source) return Action::kEdit;
      note_ = "e edits a help source; this is a library";
      return Action::kRedraw;
    default:
      return Action::kNone;
  }
}

std::vector<std::string> Browser::findings_lines() const {
  std::vector<std::string> lines;
  if (current_ >= set_.size()) return {"No records."};
  lines.push_back("Findings of " + set_.key(current_) + " (record " + std::to_string(current_ + 1) + " of " +
                  std::to_string(set_.size()) + ")");
  lines.emplace_back();
  if (!checked_) {
    lines.emplace_back("The check is still going on.");
    return lines;
  }
  // Each finding as check writes it (without its line end), a blank line
  // after it.
  const auto add = [&](const Finding& f) {
    std::string gcc = format_gcc(f, false);
    if (!gcc.empty() && gcc.back() == '\n') gcc.pop_back();
    append_wrapped(decoder_.line(gcc), lines);
    lines.emplace_back();
  };
  const auto [first, end] = std::equal_range(found_in_.begin(), found_in_.end(), current_);
  if (first == end) lines.emplace_back("None.");
  for (auto at = first; at != end; ++at) add(found_[static_cast<std::size_t>(at - found_in_.begin())]);
  if (!general_.empty()) {
    if (first == end) lines.emplace_back();
    lines.emplace_back("Of the file as a whole:");
    lines.emplace_back();
    for (const Finding& f : general_) add(f);
  }
  while (lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> Browser::page_lines() const {
  switch (page_) {
    case Page::kWindow:
      break;
    case Page::kFindings:
      return findings_lines();
    case Page::kKeys:
      return {std::begin(kKeyLines), std::end(kKeyLines)};
  }
  return {};
}

std::string Browser::page_status() const {
  const std::size_t lines = page_lines().size();
  std::string left = page_ == Page::kKeys ? "keys" : (current_ < set_.size() ? set_.key(current_) : "") + "  findings";
  std::string hints = "any key: back";
  if (lines > kPageRows) {
    const std::size_t top = std::min(page_top_, lines - kPageRows);
    left +=
        "  lines " + std::to_string(top + 1) + "-" + std::to_string(top + kPageRows) + " of " + std::to_string(lines);
    hints = "Up Down PgUp PgDn, other keys: back";
  }
  return fitted(left, 80 - hints.size() - 1) + " " + hints;
}

std::string Browser::status_line() const {
  if (page_ != Page::kWindow) return page_status();
  if (typing_ == Typing::kSearch) return fitted("/" + input_, 80);
  if (typing_ == Typing::kGoto) return fitted("go to key: " + input_, 80);
  const std::string hints = set_.source ? "PgDn PgUp / n g e f ? q" : "PgDn PgUp / n g f ? q";
  std::string left;
  if (set_.empty()) {
    left = "no records";
  } else {
    const SetRecord r = set_[current_];
    left = r.key + "  " + std::to_string(current_ + 1) + " of " + std::to_string(set_.size()) +
           (r.deleted ? "  deleted" : "");
    const auto [first, end] = std::equal_range(found_in_.begin(), found_in_.end(), current_);
    const std::size_t count = static_cast<std::size_t>(end - first);
    if (!checked_) {
      left += "  checking...";
    } else if (count > 0) {
      const Finding& f = found_[static_cast<std::size_t>(first - found_in_.begin())];
      left += "  " + std::string(code_entry(f.code).name) + ": " + decoder_.line(f.message);
      if (count > 1) left = left + " (+" + std::to_string(count - 1) + ")";
    } else if (!general_.empty()) {
      left += "  file: " + std::string(code_entry(general_.front().code).name);
    } else {
      left += "  no findings";
    }
  }
  if (!mark_.empty()) left = mark_ + ": " + left;
  if (!note_.empty()) left = note_;
  if (!search_.empty() && note_.empty()) left += "  /" + search_;
  const std::size_t room = 80 - hints.size() - 1;
  return fitted(left, room) + " " + hints;
}

std::string Browser::screen(int rows, int columns, bool colour) const {
  std::string out = std::string(vt::kReset).append(vt::kClearScreen);
  if (rows < kScreenRows || columns < kScreenColumns) {
    return out + "tavrelh browse draws the 80 x 25 screen: this terminal is " + std::to_string(columns) + " x " +
           std::to_string(rows) + ".\r\nMake it larger, or press q to quit.";
  }
  if (page_ != Page::kWindow) return out + page_screen(rows, colour);
  std::optional<Window> window;
  Screen drawn;
  if (current_ < set_.size()) {
    const SetRecord r = set_[current_];
    window = r.window;
    if (window) drawn = draw_window(*window, screen_lines(r.text, decoder_), FrameStyle::kBox);
  }
  const std::string cells = colour ? coloured_rows(drawn) : plain_rows(drawn);
  std::size_t at = 0;
  for (int row = 0; row < kScreenRows; ++row) {
    const std::size_t end = cells.find('\n', at);
    out += vt::cursor_to(row, 0) + cells.substr(at, end - at);
    at = end + 1;
  }
  // The status row: below the screen when there is room, else off the
  // window's rows where it can.
  const auto covers = [&](long row) {
    return window && !window->empty() && window->top <= row && row <= window->bottom;
  };
  int status_row = kScreenRows - 1;
  if (rows > kScreenRows) {
    status_row = kScreenRows;
  } else if (covers(kScreenRows - 1) && !covers(0)) {
    status_row = 0;
  }
  out += vt::cursor_to(status_row, 0) + std::string(colour ? vt::kStatusColour : "") + status_line() +
         std::string(colour ? vt::kReset : "");
  return out;
}

std::string Browser::page_screen(int rows, bool colour) const {
  const std::vector<std::string> lines = page_lines();
  const std::size_t top = lines.size() > kPageRows ? std::min(page_top_, lines.size() - kPageRows) : 0;
  std::string out;
  for (std::size_t row = 0; row < kPageRows && top + row < lines.size(); ++row) {
    out += vt::cursor_to(static_cast<int>(row), 0) + lines[top + row];
  }
  const int status_row = rows > kScreenRows ? kScreenRows : kScreenRows - 1;
  return out + vt::cursor_to(status_row, 0) + std::string(colour ? vt::kStatusColour : "") + status_line() +
         std::string(colour ? vt::kReset : "");
}

}  // namespace tool
