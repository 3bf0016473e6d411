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
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A number column with decimals holds a whole number as "1.000": the
  // point and zeros after the digits change nothing.
  if (const std::size_t point = text.find('.'); point != std::string_view::npos && point > 0 &&
                                                text.find_first_not_of('0', point + 1) == std::string_view::npos) {
    text = text.substr(0, point);
  }
  if (text.empty() || text.size() > 18) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

void read_cells(HelpRecord& record) {
  for (int i = 0; i < kCells; ++i) {
    record.text[i] = std::string(cell_text(record.bytes[i]));
    record.value[i] = cell_number(record.text[i]);
    // A whole number in a column with decimals ("1.000") reads as the same
    // number without them, in keys, windows and lists alike; the cell's
    // bytes keep how it was stored.
    const std::size_t point = record.text[i].find('.');
    if (record.value[i] && point != std::string::npos) record.text[i].erase(point);
  }
}

std::string HelpRecord::key() const { return text[kViewset] + "," + text[kWindow] + "," + text[kField]; }

std::string HelpRecord::window() const {
  return text[kTop] + "," + text[kLeft] + "-" + text[kBottom] + "," + text[kRight];
}

}  // namespace tool
