// browse_command.cpp - `tavrelh browse APP|FILE.hlp`: the browser on the
// terminal. The console of the platform gives the raw mode (put back on
// every way out: q, a signal, the key input's end, an error, exit()) and
// the keys; the screen goes to the terminal in the alternate screen, so
// that the shell's screen comes back as it was. A source is watched: when
// it changes it is read again, and the view keeps its record.
#include <functional>
#include <memory>

#include "platform/descriptor_write.h"
#include "platform/env.h"
#include "platform/file_watch.h"
#include "platform/full_screen.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "platform/terminal_sequences.h"
#include "tool/check/findings.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/drawing/browse.h"
#include "tool/reading/library.h"
#include "tool/reading/record_set.h"
#include "tool/reading/record_view.h"

namespace tool {

namespace {

// How often the terminal's size is looked at again while nothing happens.
constexpr int kSizeCheckMs = 500;

// A source's records and findings from one reading of its bytes; nullopt
// with the words in `why`.
struct Reloaded {
  RecordSet set;
  std::vector<Finding> findings;
};
std::optional<Reloaded> reload_source(const std::string& path, TextDecoder& decoder, std::string& why) {
  const std::optional<std::string> bytes = read_source_file(path, why);
  if (!bytes) return std::nullopt;
  std::optional<RecordSet> set = source_records(*bytes, path, why);
  if (!set) return std::nullopt;
  return Reloaded{std::move(*set), check_source_bytes(*bytes, path, decoder)};
}

// Every record of what is browsed and its findings, read once the first
// frame (a preview) is out; nullopt with the message for what cannot be
// read, said once the terminal is the shell's again.
using Completion = std::function<std::optional<Reloaded>(std::string& failure)>;

// $EDITOR's words (else vi), then +LINE and the file.
std::vector<std::string> editor_command(long line, const std::string& host_path) {
  std::vector<std::string> args;
  const std::optional<std::string> editor = platform::env_value("EDITOR");
  const std::string words = editor && !editor->empty() ? *editor : "vi";
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t start = words.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const std::size_t end = words.find_first_of(" \t", start);
    args.push_back(words.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? words.size() : end;
  }
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "+" + a
  // temporary string.
  std::string at_line = "+";
  at_line += std::to_string(line);
  args.push_back(at_line);
  args.push_back(host_path);
  return args;
}

class Session {
 public:
  Session(Browser& browser, TextDecoder& decoder, std::string path, Completion complete)
      : browser_(browser), decoder_(decoder), path_(std::move(path)), complete_(std::move(complete)) {}

  // The status the browse ends with.
  int run();

 private:
  bool open_terminal();
  void close_terminal();
  void draw();
  void reload();
  bool edit();
  // What a key asks for; false when the browse ends.
  bool handle(const platform::Key& key);

  Browser& browser_;
  TextDecoder& decoder_;
  std::string path_;  // the source ("" for a library)
  Completion complete_;
  std::optional<platform::FullScreenTerminal> term_;
  std::unique_ptr<platform::FileWatch> watch_;
  platform::TerminalSize size_;
  std::string ended_by_;  // why the browse ended other than by q
};

bool Session::open_terminal() {
  term_ = platform::open_full_screen_terminal();
  if (!term_) return false;
  const std::string enter = std::string(platform::vt::kEnterAlternateScreen).append(platform::vt::kHideCursor);
  static_cast<void>(platform::write_all(term_->fd, enter));
  return true;
}

void Session::close_terminal() {
  if (!term_) return;
  const std::string leave =
      std::string(platform::vt::kReset).append(platform::vt::kShowCursor).append(platform::vt::kLeaveAlternateScreen);
  static_cast<void>(platform::write_all(term_->fd, leave));
  term_.reset();  // the console puts the terminal's mode back
}

void Session::draw() {
  size_ = platform::terminal_size(term_->fd);
  static_cast<void>(platform::write_all(term_->fd, browser_.screen(size_.rows, size_.columns, true)));
}

void Session::reload() {
  std::string why;
  std::optional<Reloaded> loaded = reload_source(path_, decoder_, why);
  if (!loaded) {
    browser_.note(path_ + ": " + why + "; the view stays as it was");
    return;
  }
  browser_.replace(std::move(loaded->set), std::move(loaded->findings));
  browser_.mark("read again");
}

// The editor on the terminal as the shell had it; then the browse again.
bool Session::edit() {
  const std::vector<std::string> args = editor_command(browser_.edit_line(), platform::to_host(path_));
  close_terminal();
  std::string error;
  const std::optional<int> status = platform::run_to_end(args, error);
  if (!open_terminal()) {
    ended_by_ = "the terminal could not be taken back after the editor";
    return false;
  }
  if (!status) {
    browser_.note(args.front() + ": " + error);
  } else {
    reload();
  }
  return true;
}

bool Session::handle(const platform::Key& key) {
  if (key.kind == platform::KeyKind::kSignal) ended_by_ = "ended by a signal";
  if (key.kind == platform::KeyKind::kEnded) ended_by_ = "the key input ended";
  switch (browser_.key(key)) {
    case Browser::Action::kQuit:
      return false;
    case Browser::Action::kEdit:
      if (!edit()) return false;
      draw();
      return true;
    case Browser::Action::kRedraw:
      draw();
      return true;
    case Browser::Action::kNone:
      return true;
  }
  return true;
}

int Session::run() {
  if (!open_terminal()) return fail("browse needs the terminal (/dev/tty), in the foreground");
  if (!path_.empty()) {
    // Without a watch the source is read again only after the editor.
    std::string unwatched;
    watch_ = platform::FileWatch::open(path_, unwatched);
  }
  // The first frame goes out before the records are all read and checked;
  // then they fill it in.
  draw();
  std::string failure;
  std::optional<Reloaded> whole = complete_(failure);
  complete_ = nullptr;  // what it held (a library opened for it) goes
  if (!whole) {
    close_terminal();
    return fail(failure);
  }
  browser_.replace(std::move(whole->set), std::move(whole->findings));
  draw();
  for (bool going = true; going;) {
    // Keys that have come in, one escape sequence each, before any wait.
    // Asked of the console each time: a key that opens the editor closes
    // the terminal, its console and the keys it held, and opens another.
    while (going && !term_->console->waiting_keys().empty()) {
      std::deque<platform::Key>& waiting = term_->console->waiting_keys();
      const platform::Key key = waiting.front();
      waiting.pop_front();
      going = handle(key);
    }
    if (!going) break;
    switch (platform::wait_for_input(term_->fd, watch_.get(), kSizeCheckMs)) {
      case platform::Wake::kInput:
        going = handle(term_->console->read_key());
        break;
      case platform::Wake::kWatch:
        if (watch_->changed()) {
          reload();
          draw();
        }
        break;
      case platform::Wake::kSignal:
        going = handle(platform::Key{platform::KeyKind::kSignal, 0});
        break;
      case platform::Wake::kTimeout: {
        const platform::TerminalSize now = platform::terminal_size(term_->fd);
        if (now.rows != size_.rows || now.columns != size_.columns) draw();
        break;
      }
    }
  }
  close_terminal();
  if (!ended_by_.empty()) return fail("browse: " + ended_by_);
  return kExitFine;
}

}  // namespace

int run_browse(const CommonOptions& common, const std::string& target) {
  std::unique_ptr<TextDecoder> decoder = open_decoder(common);
  if (!decoder) return kExitUsage;
  // The first record and the count are read, and every file opened, before
  // the terminal is taken: what cannot be read is said on the shell's
  // screen.
  const bool source = is_source_target(target);
  std::optional<RecordSet> preview;
  Completion complete;
  if (source) {
    std::string why;
    preview = read_source_preview(target, why);
    if (!preview) return fail(target + ": " + why);
    // The source is read again, once, for its records and its check: a
    // change since the preview is a change the watch reports.
    complete = [&target, &decoder](std::string& failure) {
      std::string why;
      std::optional<Reloaded> whole = reload_source(target, *decoder, why);
      if (!whole) failure = target + ": " + why;
      return whole;
    };
  } else {
    std::optional<OpenLibrary> opened = open_library(target, common.library);
    if (!opened) return kExitUsage;
    auto lib = std::make_shared<OpenLibrary>(std::move(*opened));
    preview = library_preview(*lib);
    if (!preview) return kExitUsage;
    // The same files for the records and for the check.
    complete = [lib, &decoder](std::string& failure) -> std::optional<Reloaded> {
      failure = shown(lib->paths.table) + ": read error";
      std::optional<RecordSet> set = read_library_records(*lib);
      std::vector<Finding> findings;
      // check_library says a read error itself, on the browse's screen: it
      // is said again once the screen is left.
      if (!set || !lib->table->rewind() || !check_library(*lib, *decoder, findings)) return std::nullopt;
      return Reloaded{std::move(*set), std::move(findings)};
    };
  }
  // SIGTERM and SIGHUP end the browse through its way out, so the terminal
  // is put back; Ctrl-C is a key in raw mode.
  platform::install_stage_two_signals();
  Browser browser(std::move(*preview), *decoder);
  Session session(browser, *decoder, source ? target : "", std::move(complete));
  return session.run();
}

}  // namespace tool
