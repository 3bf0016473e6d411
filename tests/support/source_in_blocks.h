// source_in_blocks.h - a help source read as stage one reads it, from an
// open file, in reads of at most a given number of bytes: the file lies on
// the in-memory file system behind the platform's table of calls, which
// cuts every read short. How the tests put lines across the text reader's
// refills. On Windows, whose face has no in-memory file system, the source
// lies in a temporary file and is read in the reader's own blocks (the
// short reads are a POSIX test). Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/file.h"
#include "platform/text_stream.h"
#ifdef _WIN32
#include "support/test_support.h"
#else
#include "support/memfs.h"
#endif

namespace testing_support {

class SourceInBlocks {
 public:
  // SIZE_MAX (or 0): reads as large as the reader asks for.
  SourceInBlocks(std::string_view bytes, [[maybe_unused]] std::size_t block_len) {
#ifdef _WIN32
    dir_.write("source.hlp", bytes);
    platform::OpenResult opened = platform::open_file(dir_.at("source.hlp"), platform::OpenMode::kRead);
#else
    fs_.write_file("/source.hlp", bytes);
    fs_.read_chunk = block_len == SIZE_MAX ? 0 : block_len;
    platform::OpenResult opened = platform::open_file("\\source.hlp", platform::OpenMode::kRead);
#endif
    if (!opened.file.is_open()) std::abort();
    reader_.emplace(std::move(opened.file));
  }

  platform::TextReader& reader() { return *reader_; }

 private:
#ifdef _WIN32
  TempDir dir_;
#else
  MemFs fs_;
#endif
  std::optional<platform::TextReader> reader_;
};

}  // namespace testing_support
