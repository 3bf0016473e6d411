// text_store.cpp - windowed reads of the text store.
#include "tool/reading/text_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/cli/open_error.h"

namespace tool {

namespace {

// Serves stretches of the text store from a buffered window, going to the file only when a request
// is not wholly inside it, and splits texts into lines. The size taken at opening bounds every
// read.
constexpr std::size_t kWindowLen = 1 << 20;

}  // namespace

std::unique_ptr<TextStore> TextStore::open(const std::string& dos_path, std::string& error) {
  std::optional<platform::File> file = open_for_reading(dos_path, error);
  if (!file) return nullptr;
  const std::optional<std::uint64_t> size = file->size();
  if (!size) {
    error = std::strerror(file->last_error());
    return nullptr;
  }
  return std::unique_ptr<TextStore>(new TextStore(std::move(*file), *size));
}

std::string_view TextStore::read(std::uint64_t offset, std::size_t len) {
  // Also keeps size_ - offset below from wrapping around.
  if (offset >= size_) return {};
  len = static_cast<std::size_t>(std::min<std::uint64_t>(len, size_ - offset));
  if (offset < window_at_ || offset + len > window_at_ + window_.size()) {
    // A window of kWindowLen bytes, or of the text, as far as the store
    // holds them: never more than the file has.
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(kWindowLen, len), size_ - offset)));
    window_at_ = offset;
    std::size_t got = 0;
    if (file_.seek(offset)) {
      got = file_.read_full(window_.data(), window_.size(), read_failed_);
    } else {
      read_failed_ = true;
    }
    // Keeps only bytes that really arrived, so later requests cannot match unfilled buffer space.
    window_.resize(got);
    len = std::min(len, got);
  }
  return {window_.data() + (offset - window_at_), len};
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  for (;;) {
    // Text ending in CR LF yields a last empty line: "a\r\n" gives "a" and "".
    const std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 2);
  }
}

}  // namespace tool
