// record_set.cpp - loading every record of a library or a source.
#include "tool/reading/record_set.h"

#include "common/library_files.h"
#include "platform/file.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/reading/library.h"
#include "tool/reading/record_view.h"

namespace tool {

namespace {

// Collects each record as stage one compiles it; the texts are cut from the
// store once the compilation is over.
class Collector final : public stage1::RecordHook {
 public:
  void record(const stage1::CompiledRecord& r) override {
    SetRecord s;
    s.number = static_cast<std::uint32_t>(records.size() + 1);
    s.key = std::string(r.key);
    const Window w{r.corners[0], r.corners[1], r.corners[2], r.corners[3]};
    s.window = w;
    s.window_text = w.text();
    s.key_line = r.key_line;
    s.window_line = r.window_line;
    records.push_back(std::move(s));
    spans.emplace_back(r.offset, r.len);
  }

  std::vector<SetRecord> records;
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
};

}  // namespace

std::string ascii_lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

bool ends_in_any_case(const std::string& name, std::string_view tail) {
  return name.size() >= tail.size() && ascii_lowered(name.substr(name.size() - tail.size())) == tail;
}

bool is_source_target(const std::string& target) { return ends_in_any_case(target, common::kSourceExtension); }

std::optional<std::string> read_source_file(const std::string& path, std::string& why) {
  std::optional<platform::File> file = open_for_reading(path, why);
  if (!file) return std::nullopt;
  std::string bytes;
  char buf[1 << 16];
  bool failed = false;
  for (;;) {
    const std::size_t got = file->read_full(buf, sizeof buf, failed);
    bytes.append(buf, got);
    if (failed) {
      why = "read error";
      return std::nullopt;
    }
    if (got < sizeof buf) return bytes;
  }
}

std::optional<RecordSet> source_records(std::string_view bytes, const std::string& name, std::string& why) {
  platform::TextReader reader(bytes);
  std::string store_bytes;
  std::string index_bytes;
  platform::TextWriter store(&store_bytes);
  platform::TextWriter index(&index_bytes);
  Collector collector;
  const stage1::CompileResult result = stage1::compile(reader, store, index, &collector);
  if (!store.close() || !index.close()) {
    why = "the compiled texts do not fit in memory";
    return std::nullopt;
  }
  if (result.refusal != stage1::Refusal::kNone) {
    why = "line " + std::to_string(result.refusal_line) + ": " + std::string(stage1::refusal_reason(result.refusal)) +
          ": stage one refuses the source";
    return std::nullopt;
  }
  RecordSet set;
  set.name = name;
  set.source = true;
  set.records = std::move(collector.records);
  for (std::size_t i = 0; i < set.records.size(); ++i) {
    const auto [offset, len] = collector.spans[i];
    if (offset >= 0 && len >= 0 && static_cast<std::size_t>(offset) <= store_bytes.size()) {
      set.records[i].text = store_bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(len));
    }
  }
  return set;
}

std::optional<RecordSet> load_source(const std::string& path) {
  std::string why;
  const std::optional<std::string> bytes = read_source_file(path, why);
  std::optional<RecordSet> set = bytes ? source_records(*bytes, path, why) : std::nullopt;
  if (!set) message(path + ": " + why);
  return set;
}

std::optional<RecordSet> load_library(OpenLibrary& lib) {
  RecordSet set;
  set.name = shown(lib.paths.table);
  HelpRecord r;
  while (lib.table->next(r)) {
    SetRecord s;
    s.number = r.number;
    s.key = r.key();
    s.window_text = r.window();
    s.window = record_window(r);
    s.text = std::string(record_text(r, *lib.store));
    s.deleted = r.deleted;
    set.records.push_back(std::move(s));
  }
  if (lib.table->read_failed() || lib.store->read_failed()) {
    message(shown(lib.paths.table) + ": read error");
    return std::nullopt;
  }
  return set;
}

std::optional<RecordSet> load_library_directory(const std::string& directory) {
  std::optional<OpenLibrary> lib = open_library("", directory);
  if (!lib) return std::nullopt;
  return load_library(*lib);
}

}  // namespace tool
