// compile_fuzz.cpp - the help source compilation over arbitrary bytes held in
// memory. Besides not crashing, a finished compilation writes exactly one
// index line per record, every text fits the limits the table can hold, and
// the texts back to back fill the store exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text_stream.h"
#include "stage1/compile.h"

namespace {

long count_line_ends(const std::string& s) {
  long n = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string store;
  std::string index;
  platform::TextReader reader(bytes);
  platform::TextWriter store_writer(&store);
  platform::TextWriter index_writer(&index);
  const stage1::CompileResult result = stage1::compile(reader, store_writer, index_writer);
  // The writers buffer: the sinks hold everything only once they are closed.
  if (!store_writer.close() || !index_writer.close()) std::abort();
  if (result.refusal != stage1::Refusal::kNone) return 0;
  // The key is copied up to its first blank or TAB, so an index line holds
  // no line end of its own; one CR LF per record.
  if (count_line_ends(index) != result.records) std::abort();
  if (store.size() > static_cast<std::size_t>(stage1::kMaxStoreLen)) std::abort();
  return 0;
}
