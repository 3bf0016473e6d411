// stage1_run_fuzz.cpp - the whole of stage one, as its main() runs it, on the
// in-memory file system, reading the help source in whole reads or in short
// reads of 1 to 64 bytes (as from a pipe fed in small writes). The input's
// first byte sets the scene (outputs of an earlier run, a missing library, a
// read-only text store, short reads); the rest is the help source. Checks:
// the run ends with status 1 (there is no stage two to start) and leaves no
// temporary; a run that stops before the handoff keeps the earlier outputs
// byte for byte; one that hands over leaves the text store and index file
// that the compilation of the source in memory, in one block, gives; every
// descriptor is closed at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage1/driver.h"
#include "support/memfs.h"

namespace {

enum Scene : unsigned {
  kEarlierOutputs = 1u << 0,  // helptext.txt and SHOP.hl2 of an earlier run
  kLibraryMissing = 1u << 1,  // no directory SHOP
  kStoreReadOnly = 1u << 2,   // the earlier helptext.txt is write-protected
  kShortReads = 1u << 3,      // reads of 1 + (size mod 64) bytes at most
};

const std::string kOldStore = "text of an earlier run";
const std::string kOldIndex = "1,2,3,5,10,8,39,0,22,22\r\n";

// Every file left in `dir` and under it is one of the run's own files (a
// temporary left is a failure).
void check_no_temporary(const testing_support::MemFs& fs, const std::string& dir) {
  for (const std::string& name : fs.list(dir)) {
    const std::string path = (dir == "/" ? "" : dir) + "/" + name;
    if (fs.is_dir(path)) {
      check_no_temporary(fs, path);
    } else if (path != "/SHOP.hlp" && path != "/SHOP.hl2" && path != "/SHOP/helptext.txt") {
      std::abort();
    }
  }
}

// Runs stage one on the scene; the file system holds what the run left.
int run_once(testing_support::MemFs& fs, unsigned scene, std::string_view source, std::size_t read_chunk) {
  fs.reset();
  fs.read_chunk = read_chunk;
  fs.write_file("/SHOP.hlp", source);
  if ((scene & kLibraryMissing) == 0) fs.make_dir("/SHOP");
  if ((scene & kEarlierOutputs) != 0 && (scene & kLibraryMissing) == 0) {
    fs.write_file("/SHOP/helptext.txt", kOldStore, (scene & kStoreReadOnly) != 0 ? 0444 : 0644);
    fs.write_file("/SHOP.hl2", kOldIndex);
  }
  const int status = stage1::run({"SHOP"});
  if (fs.open_count() != 0) std::abort();
  return status;
}

// The file's bytes, or abort when it is not there.
const std::string& kept(const testing_support::MemFs& fs, std::string_view path) {
  if (!fs.exists(path)) std::abort();
  return fs.read_file(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing_support::MemFs fs;  // in place of the real calls for the life of the process
  // The scene does not depend on the environment the target runs in: the
  // library is SHOP, and the search for stage two looks in three places
  // (none of them there).
  static const bool environment_set = [] {
    ::unsetenv("TVL_L");
    return ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1) == 0;
  }();
  if (!environment_set) std::abort();
  if (size == 0) return 0;
  const unsigned scene = data[0];
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (run_once(fs, scene, source, (scene & kShortReads) != 0 ? 1 + size % 64 : 0) != 1) std::abort();
  check_no_temporary(fs, "/");
  // The outputs are put in place only when the compilation has finished; up
  // to then the earlier ones stay as they were.
  const bool handed_over = fs.standard_error.find("Can't execute tavrelh2") != std::string::npos;
  if (!handed_over && (scene & kEarlierOutputs) != 0 && (scene & kLibraryMissing) == 0) {
    if (kept(fs, "/SHOP/helptext.txt") != kOldStore || kept(fs, "/SHOP.hl2") != kOldIndex) std::abort();
  }
  if (handed_over) {
    // The same compilation in memory, into buffers kept from input to input.
    static std::string store;
    static std::string index;
    store.clear();
    index.clear();
    platform::TextReader reader(source);
    platform::TextWriter store_writer(&store);
    platform::TextWriter index_writer(&index);
    (void)stage1::compile(reader, store_writer, index_writer);
    if (!store_writer.close() || !index_writer.close()) std::abort();
    if (kept(fs, "/SHOP/helptext.txt") != store || kept(fs, "/SHOP.hl2") != index) std::abort();
  }
  return 0;
}
