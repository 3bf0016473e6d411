// html_page.cpp - the pieces of the exported pages.
#include "tool/drawing/html_page.h"

namespace tool {

namespace {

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

// The custom properties that place a box at (row, col), rows x cols.
std::string place(long row, long col, long rows, long cols) {
  // The values are bare cell counts; the style sheet multiplies them by the cell size, so row 3
  // becomes a top of 3.51em.
  return "--t:" + std::to_string(row) + ";--l:" + std::to_string(col) + ";--h:" + std::to_string(rows) +
         ";--w:" + std::to_string(cols);
}

// Each element is escaped on its own, after the cut positions are chosen, so an ampersand counts
// as one cell and not as the five characters of its entity. A `to` past the end just stops at the
// last element.
std::string joined(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < chars.size(); ++i) out += html_escape(chars[i]);
  return out;
}

// The text block: the lines inside the frame, each followed by what the
// right frame cuts off, then the lines below the bottom frame row.
std::string text_block(const Window& w, const std::vector<std::vector<std::string>>& lines) {
  // Clamped before the cast: a negative count would turn into a huge unsigned one, and every line
  // would pass as inside the frame.
  const std::size_t rows = w.inside_rows() > 0 ? static_cast<std::size_t>(w.inside_rows()) : 0;
  const std::size_t cols = w.inside_columns() > 0 ? static_cast<std::size_t>(w.inside_columns()) : 0;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    if (i == rows) out += '\n';  // the bottom frame row
    const std::vector<std::string>& chars = lines[i];
    if (i >= rows) {
      out += "<span class=\"cut\">" + joined(chars, 0, chars.size()) + "</span>";
      continue;
    }
    out += joined(chars, 0, cols);
    // The first part is exactly `cols` cells here, so the space falls on the right frame column.
    // With 10 columns and 12 characters, 10 stand inside and 2 follow the frame, greyed.
    if (chars.size() > cols) out += " <span class=\"cut\">" + joined(chars, cols, chars.size()) + "</span>";
  }
  return out;
}

}  // namespace

// Apostrophes pass unchanged, so an attribute filled from this needs double quotes. Bytes of
// multi-byte UTF-8 characters pass through as they are.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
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

std::string html_screen(const Window* window, const std::vector<std::vector<std::string>>& lines,
                        std::uint32_t record) {
  std::string out = "<div class=\"screen\" data-record=\"" + std::to_string(record) + "\">";
  // An empty rectangle draws nothing, as on the screen.
  if (window != nullptr && !window->empty()) {
    const Window& w = *window;
    // The window's edges are inclusive: top 2 and bottom 10 make 9 rows.
    out += "<div class=\"win\" style=\"" + place(w.top, w.left, w.bottom - w.top + 1, w.right - w.left + 1) +
           "\"></div>";
    if (!lines.empty()) {
      std::string text = text_block(w, lines);
      // The parser drops a line end right after <pre>: give it one to drop.
      if (!text.empty() && text.front() == '\n') text.insert(text.begin(), '\n');
      // The text is a sibling of the window box, drawn after it and starting one cell inside its
      // corner, so cut text can run past the frame up to the screen's edge. The zeros are unused:
      // the text style reads only the position.
      out += "<pre class=\"text\" style=\"" + place(w.top + 1, w.left + 1, 0, 0) + "\">" + text + "</pre>";
    }
  }
  return out + "</div>\n";
}

// The index script loads at the first search, not with the page. Its entries must keep the order
// write_site() gives them: number, key, page file, text. Loading adds a lowered copy of the text,
// so that each search is a plain substring test. Matches are counted to the end, though only 200
// are listed.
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
  s.onload = () => { records = window.tavrelhIndex.map(r => [r[0], r[1], r[2], r[3], r[3].toLowerCase()]); then(); };
  document.head.appendChild(s);
}
function search() {
  const q = box.value.trim().toLowerCase();
  if (!q) { hits.replaceChildren(); count.textContent = ''; return; }
  withIndex(() => {
    const found = [];
    let n = 0;
    for (const r of records) {
      if (r[1].toLowerCase().includes(q) || r[4].includes(q)) {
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
