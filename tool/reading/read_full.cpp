// read_full.cpp - reads that fill a buffer.
#include "tool/reading/read_full.h"

namespace tool {

// Repeats short reads, each continuing where the last one stopped; `failed` is never cleared here,
// so the caller must initialise it.
std::size_t read_full(platform::File& file, void* buf, std::size_t len, bool& failed) {
  auto* bytes = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    const long n = file.read(bytes + done, len - done);
    if (n < 0) failed = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace tool
