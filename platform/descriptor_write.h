// descriptor_write.h - writing bytes out whole on an open descriptor
// (standard output, standard error), for the console faces.
#pragma once

#include <string_view>

namespace platform {

// Writes all of `bytes`, going on after partial writes; false when a write
// fails (the rest is then not written). A write interrupted by a signal
// counts as failed, so a blocked output never holds up the end of a run.
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace platform
