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
  std::vector<std::string> chars = split_utf8(text);
  chars.resize(width, " ");
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

}  // namespace

Browser::Browser(RecordSet set, std::vector<Finding> findings, TextDecoder& decoder)
    : set_(std::move(set)), decoder_(decoder) {
  assign_findings(std::move(findings));
}

void Browser::assign_findings(std::vector<Finding> findings) {
  by_record_.assign(set_.records.size(), {});
  general_.clear();
  lowered_.clear();
  for (const SetRecord& r : set_.records) lowered_.push_back(ascii_lowered(decoder_.text(r.text)));
  for (Finding& f : findings) {
    std::size_t at = by_record_.size();
    if (set_.source) {
      // The record whose lines hold the finding's line: the last that
      // starts at or before it.
      const auto after = std::upper_bound(set_.records.begin(), set_.records.end(), f.line,
                                          [](long line, const SetRecord& r) { return line < r.key_line; });
      if (f.line > 0 && after != set_.records.begin()) at = static_cast<std::size_t>(after - set_.records.begin()) - 1;
    } else if (f.line > 0 && static_cast<std::size_t>(f.line) <= by_record_.size()) {
      at = static_cast<std::size_t>(f.line) - 1;
    }
    if (at < by_record_.size()) {
      by_record_[at].push_back(std::move(f));
    } else {
      general_.push_back(std::move(f));
    }
  }
}

void Browser::replace(RecordSet set, std::vector<Finding> findings) {
  // The record to stay on: the one an earlier version could not show (a
  // save caught half-written has fewer records), else the current one.
  if (!sought_ && current_ < set_.records.size()) {
    const std::string& key = set_.records[current_].key;
    std::size_t nth = 0;
    for (std::size_t i = 0; i < current_; ++i) nth += set_.records[i].key == key;
    sought_ = Sought{key, nth};
  }
  std::size_t next = current_;
  bool found = false;
  if (sought_) {
    for (std::size_t i = 0, seen = 0; i < set.records.size(); ++i) {
      if (set.records[i].key == sought_->key && seen++ == sought_->nth) {
        next = i;
        found = true;
        break;
      }
    }
  }
  if (found) sought_.reset();
  set_ = std::move(set);
  assign_findings(std::move(findings));
  current_ = set_.records.empty() ? 0 : std::min(next, set_.records.size() - 1);
}

long Browser::edit_line() const {
  return current_ < set_.records.size() ? set_.records[current_].key_line : 1;
}

void Browser::move_to(std::size_t i) {
  if (!set_.records.empty()) current_ = std::min(i, set_.records.size() - 1);
}

bool Browser::holds(std::size_t i, const std::string& wanted) const {
  return ascii_lowered(set_.records[i].key).find(wanted) != std::string::npos ||
         lowered_[i].find(wanted) != std::string::npos;
}

// The first record from `first` on, going round, that holds the search.
void Browser::search_from(std::size_t first) {
  const std::size_t n = set_.records.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (first + k) % n;
    if (holds(i, ascii_lowered(search_))) {
      if (first + k >= n) note_ = "search went round to the first record";
      current_ = i;
      return;
    }
  }
  note_ = "no record holds '" + search_ + "'";
}

void Browser::go_to_key(const std::string& key) {
  for (std::size_t i = 0; i < set_.records.size(); ++i) {
    if (set_.records[i].key == key) {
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
        input_ += key.ch;
      }
      return Action::kRedraw;
    default:
      return Action::kNone;
  }
}

Browser::Action Browser::key(const Key& key) {
  const bool noted = !note_.empty();
  const std::size_t before = current_;
  const Action action = act(key);
  // Where the user has moved to is the record to stay on from now.
  if (current_ != before) sought_.reset();
  // A note stands until the next key, even one that moves nothing.
  return action == Action::kNone && noted ? Action::kRedraw : action;
}

Browser::Action Browser::act(const Key& key) {
  if (key.kind == KeyKind::kEnded || key.kind == KeyKind::kSignal) return Action::kQuit;
  note_.clear();
  if (typing_ != Typing::kNone) return typed(key);
  const std::size_t last = set_.records.empty() ? 0 : set_.records.size() - 1;
  if (key.kind == KeyKind::kEsc || key.is('q') || key.is('Q')) return Action::kQuit;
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
        return Action::kNone;
    }
  }
  if (key.kind != KeyKind::kChar) return Action::kNone;
  switch (key.ch) {
    case 'n':
    case ' ':
      if (key.ch == 'n' && !search_.empty() && !set_.records.empty()) {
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
    case 'e':
      if (set_.source) return Action::kEdit;
      note_ = "e edits a help source; this is a library";
      return Action::kRedraw;
    default:
      return Action::kNone;
  }
}

std::string Browser::status_line() const {
  if (typing_ == Typing::kSearch) return fitted("/" + input_, 80);
  if (typing_ == Typing::kGoto) return fitted("go to key: " + input_, 80);
  const std::string hints = set_.source ? "PgDn PgUp / n g e q" : "PgDn PgUp / n g q";
  std::string left;
  if (set_.records.empty()) {
    left = "no records";
  } else {
    const SetRecord& r = set_.records[current_];
    left = r.key + "  " + std::to_string(current_ + 1) + " of " + std::to_string(set_.records.size()) +
           (r.deleted ? "  deleted" : "");
    const std::vector<Finding>& found = by_record_[current_];
    if (!found.empty()) {
      left += "  " + std::string(code_entry(found.front().code).name) + ": " + found.front().message;
      if (found.size() > 1) left = left + " (+" + std::to_string(found.size() - 1) + ")";
    } else if (!general_.empty()) {
      left += "  file: " + std::string(code_entry(general_.front().code).name);
    } else {
      left += "  no findings";
    }
  }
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
  std::optional<Window> window;
  Screen drawn;
  if (current_ < set_.records.size()) {
    const SetRecord& r = set_.records[current_];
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
  const auto covers = [&](long row) { return window && !window->empty() && window->top <= row && row <= window->bottom; };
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

}  // namespace tool
