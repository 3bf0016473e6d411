// help_record.cpp - the cells of a help record, read leniently.
#include "tool/reading/help_record.h"

namespace tool {

namespace {

bool is_padding(char c) { return c == ' ' || c == '\0'; }

}  // namespace

std::string_view cell_text(std::string_view bytes) {
  while (!bytes.empty() && is_padding(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && is_padding(bytes.back())) bytes.remove_suffix(1);
  return bytes;
}

std::optional<long> cell_number(std::string_view text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) at = 1;
  constexpr std::size_t kMostDigits = 18;
  const std::size_t first = at;
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (at - first < kMostDigits) value = value * 10 + (text[at] - '0');
  }
  const std::size_t digits = at - first;
  if (digits == 0 || digits > kMostDigits) return std::nullopt;
  // A number column with decimals holds a whole number as "1.000": the
  // point and zeros after the digits change nothing.
  if (at < text.size()) {
    if (text[at] != '.') return std::nullopt;
    for (++at; at < text.size(); ++at) {
      if (text[at] != '0') return std::nullopt;
    }
  }
  return negative ? -value : value;
}

void read_cells(HelpRecord& record, const std::array<std::uint16_t, kCells>& decimals) {
  for (int i = 0; i < kCells; ++i) {
    const std::string_view text = cell_text(record.bytes[i]);
    record.value[i] = cell_number(text);
    // A whole number in a column with decimals ("1.000") reads as the same
    // number without them, in keys, windows and lists alike; the cell's
    // bytes keep how it was stored. In a column without decimals a point is
    // text that the source gave: the key 1.5,2,3 leaves "1." in Viewset,
    // and only the key "1." gives those bytes again.
    record.text[i].assign(record.value[i] && decimals[i] > 0 ? text.substr(0, text.find('.')) : text);
  }
}

namespace {

// The cells' texts with a separator between each two: "a,b,c".
template <std::size_t N>
std::string joined(const std::array<const std::string*, N>& cells, const char (&separators)[N]) {
  std::size_t size = N - 1;
  for (const std::string* c : cells) size += c->size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += separators[i - 1];
    out += *cells[i];
  }
  return out;
}

}  // namespace

std::string HelpRecord::key() const { return joined<3>({&text[kViewset], &text[kWindow], &text[kField]}, ",,"); }

std::string HelpRecord::window() const {
  return joined<4>({&text[kTop], &text[kLeft], &text[kBottom], &text[kRight]}, ",-,");
}

}  // namespace tool
