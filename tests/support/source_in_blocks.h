// source_in_blocks.h - a help source read as stage one reads it, from an
// open file, in reads of at most a given number of bytes: the file lies on
// the in-memory file system behind the platform's table of calls, which
// cuts every read short. How the tests put lines across the text reader's
// refills. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/file.h"
#include "platform/text_stream.h"
#include "support/memfs.h"

namespace testing_support {

class SourceInBlocks {
 public:
  // SIZE_MAX (or 0): reads as large as the reader asks for.
  SourceInBlocks(std::string_view bytes, std::size_t block_len) {
    fs_.write_file("/source.hlp", bytes);
    fs_.read_chunk = block_len == SIZE_MAX ? 0 : block_len;
    platform::OpenResult opened = platform::open_file("\\source.hlp", platform::OpenMode::kRead);
    if (!opened.file.is_open()) std::abort();
    reader_.emplace(std::move(opened.file));
  }

  platform::TextReader& reader() { return *reader_; }

 private:
  MemFs fs_;
  std::optional<platform::TextReader> reader_;
};

}  // namespace testing_support
