// library_build.h - a help library built in one process, as the two stages
// build it: stage one's compilation into the text store and the index file,
// then stage two's table sequence, importing that index file. All three are
// written as temporaries beside their targets, through to the disk, under
// the locks the stages take. The index file is the commit's journal, as it
// is the stages': it goes in place first, then the text store, then the
// help table, and it is erased last. A run ended at any moment, a power cut
// included, leaves the previous library, the new one, or an index file
// beside the library, which every reading command names as unfinished and
// which another build finishes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {
class TextReader;
}

namespace stage1 {
class RecordHook;
struct CompileResult;
}  // namespace stage1

namespace tool {

struct BuildInput {
  platform::TextReader* source = nullptr;  // the help source, read as stage one reads it
  std::string application;                 // the index file <application>.hl2 lies beside it
  std::string library;                     // the help library directory, DOS-style
  std::function<void()> on_wait;           // called once when another run holds a lock, before the wait
  // Asked while waiting for a lock: true gives the build up (not built, no
  // failure).
  std::function<bool()> stop_waiting;
  stage1::RecordHook* records = nullptr;  // told of each line and record compiled, when given
  // Told how the compile ended, before anything is put in place: false
  // gives the build up (not built, no failure, nothing changed).
  std::function<bool(const stage1::CompileResult&)> compiled;
};

struct LibraryBuild {
  bool built = false;
  bool compiled = false;  // the compile ran (false when a lock, the directory or an output failed first)
  long records = 0;       // records in the help table
  // When not built: what failed and why, one line without "tavrelh: "
  // ("SHOP/helptext.dbf: read-only").
  std::string failure;
};

// Builds the library. A source that stage one refuses gives a failure and
// touches nothing; the caller has shown the refusal's finding. Every other
// failure leaves the previous library as it was (its index file too, when
// one was there) and nothing beside it, save one: an index file that cannot
// be erased once the new library is in place stays, and is the failure.
LibraryBuild build_library(const BuildInput& input);

// How a DOS-style path is shown in the tool's messages: with '/'.
std::string shown_path(std::string_view dos_path);

}  // namespace tool
