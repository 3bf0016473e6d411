// html_page.cpp - the pieces of the exported page.
#include "tool/drawing/html_page.h"

namespace tool {

namespace {

constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #111; background: #fafafa; }
nav ol { columns: 3; font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 13px; }
.record { margin: 1.5em 0; }
.record h2 { font-size: 15px; font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
.pair { display: flex; gap: 1.5em; align-items: flex-start; }
.screen { font-family: "DejaVu Sans Mono", monospace; font-size: 15px; line-height: 1.17em;
  width: 80ch; height: 29.25em; background: #000; color: #aaa; white-space: pre; overflow: hidden;
  flex: none; padding: 0; margin: 0; }
.row { height: 1.17em; width: 80ch; }
.w { background: #0000aa; color: #ddd; }
.f { background: #0000aa; color: #fff; }
.findings { color: #a00; font-size: 14px; max-width: 40em; }
.clean { color: #070; font-size: 14px; }
)";

const char* class_of(CellKind kind) {
  switch (kind) {
    case CellKind::kBlank:
      return nullptr;
    case CellKind::kFrame:
      return "f";
    case CellKind::kInside:
    case CellKind::kText:
      return "w";
  }
  return nullptr;
}

}  // namespace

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

std::string html_head(std::string_view title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + html_escape(title) +
         "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

std::string html_tail() { return "</body>\n</html>\n"; }

std::string html_screen(const Screen& screen, std::uint32_t record) {
  std::string out = "<div class=\"screen\" data-record=\"" + std::to_string(record) + "\">";
  for (const auto& row : screen.cells) {
    out += "<div class=\"row\">";
    const char* open = nullptr;  // the class of the span open now
    for (const ScreenCell& cell : row) {
      const char* cls = class_of(cell.kind);
      // Frame cells stand alone; runs of window cells share a span.
      if (open != nullptr && (cls != open || cell.kind == CellKind::kFrame)) {
        out += "</span>";
        open = nullptr;
      }
      if (cls != nullptr && open == nullptr) {
        out += "<span class=\"";
        out += cls;
        out += "\">";
        open = cls;
      }
      out += html_escape(cell.glyph);
      if (cell.kind == CellKind::kFrame) {
        out += "</span>";
        open = nullptr;
      }
    }
    if (open != nullptr) out += "</span>";
    out += "</div>";
  }
  out += "</div>\n";
  return out;
}

}  // namespace tool
