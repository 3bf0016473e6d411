// browse.h - what `tavrelh browse` shows and how its keys move, apart from
// the terminal (browse_command.cpp drives a terminal with it): the records
// of a library or a source with their findings, the current one, the
// search, and the screen of a terminal of a given size as the bytes that
// draw it: the 80 x 25 screen of `show` at the top left, the status line
// on the row below it when the terminal has one, else on row 24, or row 0
// when the window uses row 24 and not row 0. Two pages of text stand in for
// the window when asked: every finding of the record with its whole
// message (f), and the keys (?, F1, h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "tool/check/findings.h"
#include "tool/reading/display_text.h"
#include "tool/reading/record_set.h"

namespace tool {

class Browser {
 public:
  enum class Action { kNone, kRedraw, kQuit, kEdit };

  // The records (or a preview of them) before their check has run: the
  // status row says the check is going on until set_findings() or replace()
  // gives the findings. A preview shows its first record and answers only
  // the keys that end the browse and those that show the keys.
  Browser(RecordSet set, TextDecoder& decoder);
  // `findings` as check gives them for the set (line: a source's line, a
  // library's record number).
  Browser(RecordSet set, std::vector<Finding> findings, TextDecoder& decoder);

  // The findings of the set's check, once it has run.
  void set_findings(std::vector<Finding> findings);
  // A new version of the records (the source changed), with its findings:
  // the current record stays the one with the same key (the same occurrence
  // of it), else the same place. A version without that record (a save read
  // half-written) leaves it sought, so that the next version that has it
  // returns to it.
  void replace(RecordSet set, std::vector<Finding> findings);
  // A line for the status row until the next key ("" for none).
  void note(std::string text) { note_ = std::move(text); }
  // Words before the record's status until the next key ("read again"):
  // unlike a note, they leave the record's findings in view.
  void mark(std::string text) { mark_ = std::move(text); }

  Action key(const platform::Key& key);

  std::size_t current() const { return current_; }
  const RecordSet& records() const { return set_; }
  // The source line the editor opens at: the current record's key line.
  long edit_line() const;

  // The bytes that draw the whole terminal, `rows` x `columns`.
  std::string screen(int rows, int columns, bool colour) const;
  // The status line's text, 80 columns at most.
  std::string status_line() const;

  // What stands above the status row: the record's window, or a page.
  enum class Page { kWindow, kFindings, kKeys };
  Page page() const { return page_; }
  // The lines of the page shown (UTF-8, 80 characters at most each), all of
  // them; the screen shows kPageRows of them from the one scrolled to.
  std::vector<std::string> page_lines() const;
  static constexpr std::size_t kPageRows = 24;

 private:
  enum class Typing { kNone, kSearch, kGoto };

  void move_to(std::size_t i);
  Action act(const platform::Key& key);
  void open_page(Page page);
  // A key while a page is shown: the paging keys scroll it, any other key
  // goes back to the window.
  Action page_key(const platform::Key& key);
  std::vector<std::string> findings_lines() const;
  std::string page_status() const;
  // The bytes that draw the page and the status row (below the screen on
  // a terminal of more than 25 rows, else on row 24).
  std::string page_screen(int rows, bool colour) const;
  Action typed(const platform::Key& key);
  // The record whose lines or number a finding's line gives; size() for
  // the file as a whole.
  std::size_t record_of(const Finding& finding) const;
  void make_search_text();
  void search_from(std::size_t first);
  void go_to_key(const std::string& key);

  RecordSet set_;
  TextDecoder& decoder_;
  bool checked_ = false;
  std::vector<Finding> found_;         // about records, in record order
  std::vector<std::size_t> found_in_;  // the record of each of found_
  std::vector<Finding> general_;       // about the file as a whole
  // What a search looks through, made at the first search: for each record
  // its key and its text as UTF-8, ASCII letters lowered, each ended by LF
  // (which no search holds), from search_at_[i] on.
  std::string search_text_;
  std::vector<std::size_t> search_at_;
  bool searchable_ = false;
  std::size_t current_ = 0;
  struct Sought {
    std::string key;
    std::size_t nth;  // which record of that key, from 0
  };
  std::optional<Sought> sought_;  // the record the last version lacked
  Typing typing_ = Typing::kNone;
  std::string input_;
  std::string search_;  // the search that n goes on with; "" for none
  std::string note_;
  std::string mark_;
  Page page_ = Page::kWindow;
  std::size_t page_top_ = 0;  // the page's line on the top row
};

}  // namespace tool
