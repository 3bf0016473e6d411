// html_page.cpp - the pieces of the exported pages.
#include "tool/drawing/html_page.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace tool {

namespace {

using namespace std::literals;

// One character cell is 1ch wide and 1.17em high, so the screen's 80 columns by 25 rows come to
// 80ch by 29.25em. The other lengths follow from the same cell: 0.585em and 0.5ch are half a cell,
// which puts the frame line through the middle of the window's edge cells. A change of the line
// height has to be carried through all of these, or text and frame drift apart.
constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #111; background: #fafafa; min-width: 752px; }
.mono, nav ol, .record h2, #hits { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 13px; }
nav ol { column-width: 22em; column-gap: 2em; padding-left: 3em; }
nav li, #hits li { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.links { margin: 1em 0; }
.links a { margin-right: 1.5em; }
.record { margin: 1.5em 0; }
.record h2 { font-size: 15px; }
.pair { display: flex; flex-wrap: wrap; gap: 1em 1.5em; align-items: flex-start; }
.screen { position: relative; font-family: "DejaVu Sans Mono", monospace; font-size: 15px; line-height: 1.17em;
  width: 80ch; height: 29.25em; background: #000; color: #ddd; overflow: hidden; flex: none; }
.win { position: absolute; top: calc(var(--t) * 1.17em); left: calc(var(--l) * 1ch);
  height: calc(var(--h) * 1.17em); width: calc(var(--w) * 1ch); background: #0000aa; }
.win::before { content: ""; position: absolute; top: 0.585em; bottom: 0.585em; left: 0.5ch; right: 0.5ch;
  border: 1px solid #fff; }
.text { position: absolute; top: calc(var(--t) * 1.17em); left: calc(var(--l) * 1ch); margin: 0;
  font: inherit; line-height: inherit; white-space: pre; }
.cut { color: #777; }
.deleted .screen { opacity: 0.45; filter: grayscale(1); }
.deleted h2 { color: #777; }
.findings { color: #a00; font-size: 14px; max-width: 40em; margin: 0; }
.clean { color: #070; font-size: 14px; margin: 0; }
table.pages { border-collapse: collapse; font-size: 14px; }
table.pages td, table.pages th { padding: 0.15em 1em 0.15em 0; text-align: left; }
#q { font-size: 15px; width: 30em; max-width: 90%; }
)";

// A table of the bytes that `test` picks out, made once.
template <typename Test>
constexpr std::array<bool, 256> byte_table(Test test) {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = test(static_cast<unsigned char>(b));
  return table;
}

// The bytes that a page spells as character references.
constexpr std::array<bool, 256> kEscaped =
    byte_table([](unsigned char c) { return c == '&' || c == '<' || c == '>' || c == '"'; });
// The bytes a JSON string cannot hold as they are, and those that may begin
// a character of more than one byte.
constexpr std::array<bool, 256> kNotPlainJson =
    byte_table([](unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; });

// The custom properties that place a box at (row, col), rows x cols.
void append_place(Html& out, long row, long col, long rows, long cols) {
  out << "--t:"sv;
  out.number(row);
  out << ";--l:"sv;
  out.number(col);
  out << ";--h:"sv;
  out.number(rows);
  out << ";--w:"sv;
  out.number(cols);
}

// The bytes of `n` characters from `from` on in a UTF-8 line, counted as
// split_utf8 counts them (by each lead byte's length, the last cut short).
std::size_t after_characters(std::string_view utf8, std::size_t from, std::size_t n) {
  std::size_t at = from;
  for (; n > 0 && at < utf8.size(); --n) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t len = lead < 0x80             ? 1
                            : (lead & 0xE0) == 0xC0 ? 2
                            : (lead & 0xF0) == 0xE0 ? 3
                            : (lead & 0xF8) == 0xF0 ? 4
                                                    : 1;
    at += std::min(len, utf8.size() - at);
  }
  return at;
}

// The text block: the lines inside the frame, each followed by what the
// right frame cuts off, then the lines below the bottom frame row.
void append_text_block(Html& out, const Window& w, const std::vector<std::string>& lines) {
  const std::size_t rows = w.inside_rows() > 0 ? static_cast<std::size_t>(w.inside_rows()) : 0;
  const std::size_t cols = w.inside_columns() > 0 ? static_cast<std::size_t>(w.inside_columns()) : 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out << '\n';
    if (i == rows) out << '\n';  // the bottom frame row
    const std::string_view line = lines[i];
    if (i >= rows) {
      out << "<span class=\"cut\">"sv;
      append_escaped(out, line);
      out << "</span>"sv;
      continue;
    }
    const std::size_t cut = after_characters(line, 0, cols);
    append_escaped(out, line.substr(0, cut));
    if (cut < line.size()) {
      out << " <span class=\"cut\">"sv;
      append_escaped(out, line.substr(cut));
      out << "</span>"sv;
    }
  }
}

// Where a well-formed UTF-8 sequence that starts at `at` ends; 0 when none
// does (the byte sequences of the Unicode standard's table 3-7).
std::size_t utf8_sequence_end(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned lead = b(at);
  const auto in = [](unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; };
  std::size_t len = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    len = 2;
  } else if (in(lead, 0xE0, 0xEF)) {
    len = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    len = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!in(b(at + 1), low, high)) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (!in(b(at + k), 0x80, 0xBF)) return 0;
  }
  return at + len;
}

}  // namespace

void append_escaped(Html& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0;; ++i) {
    while (i < text.size() && !kEscaped[static_cast<unsigned char>(text[i])]) ++i;
    if (i == text.size()) break;
    std::string_view ref;
    switch (text[i]) {
      case '&':
        ref = "&amp;"sv;
        break;
      case '<':
        ref = "&lt;"sv;
        break;
      case '>':
        ref = "&gt;"sv;
        break;
      default:
        ref = "&quot;"sv;
    }
    out << text.substr(from, i - from) << ref;
    from = i + 1;
  }
  out << text.substr(from);
}

std::string html_escape(std::string_view text) {
  Html out;
  append_escaped(out, text);
  return std::string(out.view());
}

void Html::grow(std::size_t n) {
  const std::size_t used = size();
  const std::size_t capacity =
      std::max<std::size_t>({used + n, 2 * static_cast<std::size_t>(limit_ - begin_.get()), 4096});
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (used > 0) std::memcpy(grown.get(), begin_.get(), used);
  begin_ = std::move(grown);
  end_ = begin_.get() + used;
  limit_ = begin_.get() + capacity;
}

void Html::insert(std::size_t at, char c) {
  room(1);
  std::memmove(begin_.get() + at + 1, begin_.get() + at, size() - at);
  begin_[at] = c;
  ++end_;
}

// The title is plain text and is escaped here; `script` goes into the head as given, so it has to
// be finished markup. The body stays open until html_tail().
std::string html_head(std::string_view title, std::string_view script) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
         html_escape(title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n" + std::string(script) +
         "</head>\n<body>\n";
}

std::string html_tail() { return "</body>\n</html>\n"; }

void append_screen(Html& out, const Window* window, const std::vector<std::string>& lines, std::uint32_t record) {
  out << "<div class=\"screen\" data-record=\""sv;
  out.number(record);
  out << "\">"sv;
  // An empty rectangle draws nothing, as on the screen.
  if (window != nullptr && !window->empty()) {
    const Window& w = *window;
    out << "<div class=\"win\" style=\""sv;
    append_place(out, w.top, w.left, w.bottom - w.top + 1, w.right - w.left + 1);
    out << "\"></div>"sv;
    if (!lines.empty()) {
      out << "<pre class=\"text\" style=\""sv;
      append_place(out, w.top + 1, w.left + 1, 0, 0);
      out << "\">"sv;
      const std::size_t text_at = out.size();
      append_text_block(out, w, lines);
      // The parser drops a line end right after <pre>: give it one to drop.
      if (out.size() > text_at && out[text_at] == '\n') out.insert(text_at, '\n');
      out << "</pre>"sv;
    }
  }
  out << "</div>\n"sv;
}

void append_json_string(Html& out, std::string_view text) {
  const std::size_t start = out.size();
  out << '"';
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && !kNotPlainJson[static_cast<unsigned char>(text[i])]) ++i;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t end = utf8_sequence_end(text, i);
      if (end == 0) {
        // Bytes that are no UTF-8: nlohmann's own rule of replacement.
        out.truncate(start);
        out << nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      i = end;
      continue;
    }
    out << text.substr(from, i - from);
    switch (c) {
      case '"':
        out << "\\\""sv;
        break;
      case '\\':
        out << "\\\\"sv;
        break;
      case '\b':
        out << "\\b"sv;
        break;
      case '\t':
        out << "\\t"sv;
        break;
      case '\n':
        out << "\\n"sv;
        break;
      case '\f':
        out << "\\f"sv;
        break;
      case '\r':
        out << "\\r"sv;
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out << "\\u00"sv;
        out << kHex[c >> 4];
        out << kHex[c & 0xF];
      }
    }
    from = ++i;
  }
  out << text.substr(from) << '"';
}

std::string html_search(std::string_view index_script) {
  return "<p><label for=\"q\">Search keys and texts:</label> <input id=\"q\" type=\"search\" autocomplete=\"off\">"
         " <span id=\"count\"></span></p>\n<ol id=\"hits\"></ol>\n<script>\n"
         "const indexFile = \"" +
         html_escape(index_script) + "\";\n" + R"(const box = document.getElementById('q');
const hits = document.getElementById('hits');
const count = document.getElementById('count');
let records = null;
function withIndex(then) {
  if (records) return then();
  const s = document.createElement('script');
  s.src = indexFile;
  // What a word is looked for in: the key and the text in lower case, a
  // line end between them so that no word runs from one into the other.
  s.onload = () => {
    records = window.tavrelhIndex.map(r => [r[0], r[1], r[2], r[3], (r[1] + '\n' + r[3]).toLowerCase()]);
    then();
  };
  document.head.appendChild(s);
}
// A record is found when each word of the box stands in its key or its
// text, in any order and any case.
function search() {
  const words = box.value.toLowerCase().split(/\s+/).filter(w => w);
  if (!words.length) { hits.replaceChildren(); count.textContent = ''; return; }
  withIndex(() => {
    const found = [];
    let n = 0;
    for (const r of records) {
      if (words.every(w => r[4].includes(w))) {
        if (found.length < 200) found.push(r);
        ++n;
      }
    }
    count.textContent = n + (n === 1 ? ' record' : ' records') + (n > found.length ? ', the first 200 shown' : '');
    hits.replaceChildren(...found.map(r => {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = r[2] + '#r' + r[0];
      a.textContent = r[1];
      li.append(a, ' ' + r[3].split('\n')[0]);
      return li;
    }));
  });
}
box.addEventListener('input', search);
// index.html#search=WORDS opens with that search done.
const asked = location.hash.match(/^#search=(.*)$/);
if (asked) box.value = decodeURIComponent(asked[1]);
if (box.value) search();
</script>
)";
}

}  // namespace tool
