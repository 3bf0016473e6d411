// read_full.h - reading a file until a buffer is full: reads may return less
// than asked before the file's end.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace tool {

// Reads into buf until len bytes have arrived, the file ends or a read
// fails; the number of bytes read. `failed` is set when a read failed.
std::size_t read_full(platform::File& file, void* buf, std::size_t len, bool& failed);

}  // namespace tool
