// record_view.cpp - a record's window and screen lines, and the decoder of
// --codepage.
#include "tool/reading/record_view.h"

#include "tool/cli/output.h"
#include "tool/reading/text_store.h"

namespace tool {

// Prepares options and records for the commands: a decoder from the code page name, a window from
// four cells, and decoded screen lines from raw text. An unknown name and a decoder that fails to
// open end in the same message and nullptr.
std::unique_ptr<TextDecoder> open_decoder(const CommonOptions& common) {
  const std::optional<int> cp = parse_code_page(common.code_page);
  std::unique_ptr<TextDecoder> decoder = cp ? TextDecoder::open(*cp) : nullptr;
  if (!decoder) message("code page '" + common.code_page + "' is not one of 437, 850, 1252, utf-8");
  return decoder;
}

std::optional<Window> record_window(const HelpRecord& r) {
  // One cell without a number voids the whole window, so the dereferences below always find a
  // value.
  if (!r.value[kTop] || !r.value[kLeft] || !r.value[kBottom] || !r.value[kRight]) return std::nullopt;
  return Window{*r.value[kTop], *r.value[kLeft], *r.value[kBottom], *r.value[kRight]};
}

std::vector<std::vector<std::string>> screen_lines(std::string_view text, TextDecoder& decoder) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string_view line : text_lines(text)) lines.push_back(decoder.characters(line));
  return lines;
}

}  // namespace tool
