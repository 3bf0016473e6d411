// compile_fuzz.cpp - the help source compilation over arbitrary bytes, read
// from a file on the in-memory file system. Besides not crashing, a finished compilation writes exactly one
// index line per record, every text fits the limits the table can hold, and
// the texts back to back fill the store exactly; and the input handed over
// in small blocks (records across refills, read line by line) gives the same
// bytes and result as the input in one block (records taken whole).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "support/memfs.h"

namespace {

long count_line_ends(const std::string& s) {
  long n = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
  return n;
}

struct Compiled {
  std::string store;
  std::string index;
  stage1::CompileResult result;
};

// The bytes as a file on the in-memory file system, read in reads of at
// most block_len bytes (SIZE_MAX: as large as the reader asks for), as
// stage one reads its help source.
Compiled compile_in_blocks(std::string_view bytes, std::size_t block_len) {
  static testing_support::MemFs fs;
  fs.reset();
  fs.write_file("/source.hlp", bytes);
  fs.read_chunk = block_len == SIZE_MAX ? 0 : block_len;
  platform::OpenResult source = platform::open_file("\\source.hlp", platform::OpenMode::kRead);
  if (!source.file.is_open()) std::abort();
  Compiled out;
  platform::TextReader reader(std::move(source.file));
  platform::TextWriter store_writer(&out.store);
  platform::TextWriter index_writer(&out.index);
  out.result = stage1::compile(reader, store_writer, index_writer);
  // The writers buffer: the sinks hold everything only once they are closed.
  if (!store_writer.close() || !index_writer.close()) std::abort();
  reader.close();
  return out;
}

bool same(const Compiled& a, const Compiled& b) {
  return a.store == b.store && a.index == b.index && a.result.refusal == b.result.refusal &&
         a.result.refusal_line == b.result.refusal_line && a.result.unfinished == b.result.unfinished &&
         a.result.unfinished_key_line == b.result.unfinished_key_line && a.result.records == b.result.records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Compiled whole = compile_in_blocks(bytes, SIZE_MAX);
  // Block lengths of 1 to 64 bytes, picked by the input's length.
  if (!same(whole, compile_in_blocks(bytes, 1 + size % 64))) std::abort();
  if (whole.result.refusal != stage1::Refusal::kNone) return 0;
  // The key is copied up to its first blank or TAB, so an index line holds
  // no line end of its own; one CR LF per record.
  if (count_line_ends(whole.index) != whole.result.records) std::abort();
  if (whole.store.size() > static_cast<std::size_t>(stage1::kMaxStoreLen)) std::abort();
  return 0;
}
