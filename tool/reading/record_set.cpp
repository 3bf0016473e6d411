// record_set.cpp - loading every record of a library or a source.
#include "tool/reading/record_set.h"

#include <algorithm>

#include "common/library_files.h"
#include "platform/file.h"
#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"
#include "tool/reading/library.h"
#include "tool/reading/record_view.h"

namespace tool {

// Fills a set from a compilation or an open library.
struct RecordSetLoader {
  // Takes each record as stage one compiles it: its entry and its key; for
  // a preview the first record's alone, and the count.
  class Collector final : public stage1::RecordHook {
   public:
    Collector(RecordSet& set, bool preview) : set_(set), preview_(preview) {}

    void record(const stage1::CompiledRecord& r) override {
      ++count;
      if (preview_ && count > 1) {
        keep_first_text();
        return;
      }
      // Past 32-bit places (a source that grew past 4 GiB as it was read)
      // nothing more is kept: the set is refused.
      if (too_large || static_cast<std::uint64_t>(r.window_line) > UINT32_MAX ||
          set_.keys_.size() + r.key.size() > UINT32_MAX) {
        too_large = true;
        return;
      }
      set_.add_entry(RecordSet::SourceEntry{static_cast<std::uint32_t>(r.key_line),
                                            static_cast<std::uint32_t>(r.window_line),
                                            static_cast<std::uint32_t>(set_.keys_.size()),
                                            static_cast<std::uint32_t>(r.key.size()), r.corners, r.offset, r.len});
      set_.keys_ += r.key;
      if (preview_) keep_first_text();
    }

    // For a preview: once the store's bytes hold the first record's text,
    // that text alone is kept, at the start of texts_, and every later byte
    // is let go as it arrives.
    void keep_first_text() {
      if (kept_ || set_.entry_count_ == 0) {
        store_bytes.clear();
        return;
      }
      RecordSet::SourceEntry& first = set_.entry_blocks_.front().front();
      const auto at = static_cast<std::size_t>(std::max(first.offset, 0));
      const auto len = static_cast<std::size_t>(std::max(first.len, 0));
      if (store_bytes.size() < at + len) return;
      set_.texts_ = store_bytes.substr(at, len);
      first.offset = 0;
      kept_ = true;
      store_bytes.clear();
    }

    std::size_t count = 0;
    bool too_large = false;
    std::string store_bytes;  // a preview's store, as far as it is kept

   private:
    RecordSet& set_;
    bool preview_;
    bool kept_ = false;
  };

  // Compiles the source that `reader` reads, of about `size` bytes; nullopt
  // with the words in `why` when stage one refuses it.
  static std::optional<RecordSet> compile(platform::TextReader& reader, std::uint64_t size, const std::string& name,
                                          bool preview, std::string& why) {
    RecordSet set;
    set.name = name;
    set.source = true;
    Collector collector(set, preview);
    if (!preview) {
      // The texts and the keys are at most the source's bytes (pages that
      // are never written cost nothing).
      const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(size, UINT32_MAX));
      set.texts_.reserve(room);
      set.keys_.reserve(room);
    }
    platform::TextWriter store(preview ? &collector.store_bytes : &set.texts_);
    platform::TextWriter index(nullptr);  // the index lines are not kept
    const stage1::CompileResult result = stage1::compile(reader, store, index, &collector);
    if (!store.close() || !index.close()) {
      why = "the compiled texts do not fit in memory";
      return std::nullopt;
    }
    if (reader.error() != 0) {
      why = "read error";
      return std::nullopt;
    }
    if (result.refusal != stage1::Refusal::kNone) {
      why = "line " + std::to_string(result.refusal_line) + ": " + std::string(stage1::refusal_reason(result.refusal)) +
            ": stage one refuses the source";
      return std::nullopt;
    }
    if (collector.too_large) {
      why = "a source of 4 GiB or more is too large to read whole";
      return std::nullopt;
    }
    if (preview) {
      if (collector.count > 0) collector.keep_first_text();
      set.preview_ = collector.count;
    }
    return set;
  }

  // Where each cell lies in a packed row: the deletion flag, then the ten
  // cells as wide as the table has them.
  static void place_cells(RecordSet& set, const TableInfo& info) {
    std::uint32_t at = 1;
    for (int i = 0; i < kCells; ++i) {
      set.cell_at_[i] = at;
      set.cell_width_[i] = info.width[i];
      set.cell_decimals_[i] = info.decimals[i];
      at += info.width[i];
    }
    set.row_len_ = at;
  }

  static void add_row(RecordSet& set, const TableInfo& info, const char* row) {
    set.rows_ += row[0];
    for (int i = 0; i < kCells; ++i) set.rows_.append(row + info.offset[i], info.width[i]);
  }

  // The rows of the records the table has still to give; then the whole
  // text store.
  static bool read_library(RecordSet& set, OpenLibrary& lib) {
    const TableInfo& info = lib.table->info();
    place_cells(set, info);
    set.rows_.reserve(static_cast<std::size_t>(std::min(info.header_records, info.file_records)) * set.row_len_);
    while (const char* row = lib.table->next_row()) add_row(set, info, row);
    const std::uint64_t size = lib.store->size();
    set.store_.reserve(static_cast<std::size_t>(size));
    while (set.store_.size() < size) {
      const std::string_view piece = lib.store->read(set.store_.size(), kStorePiece);
      if (piece.empty()) break;
      set.store_ += piece;
    }
    return !lib.table->read_failed() && !lib.store->read_failed();
  }

  // The first row and its text; the count as the table gives it (the
  // records that next() gives).
  static bool read_library_preview(RecordSet& set, OpenLibrary& lib) {
    const TableInfo& info = lib.table->info();
    place_cells(set, info);
    set.preview_ = std::min(info.header_records, info.file_records);
    if (const char* row = lib.table->next_row()) {
      add_row(set, info, row);
      set.texts_ = std::string(record_text(set.library_record(0), *lib.store));
    }
    const bool read = !lib.table->read_failed() && !lib.store->read_failed();
    return lib.table->rewind() && read;
  }

  // The store is read in pieces of this many bytes, the store's own window.
  static constexpr std::size_t kStorePiece = 1 << 20;
};

namespace {

// A library record's text, as far as the store holds it: empty when its
// offset or length is no number or negative (the rule of record_text).
std::string_view text_in_store(const HelpRecord& r, std::string_view store) {
  const std::optional<long> offset = r.value[kOffset];
  const std::optional<long> len = r.value[kLength];
  if (!offset || !len || *offset < 0 || *len < 0 || static_cast<std::uint64_t>(*offset) >= store.size()) return {};
  return store.substr(static_cast<std::size_t>(*offset), static_cast<std::size_t>(*len));
}

}  // namespace

void RecordSet::add_entry(const SourceEntry& e) {
  if (entry_count_ % kEntryBlock == 0) {
    entry_blocks_.emplace_back();
    entry_blocks_.back().reserve(kEntryBlock);
  }
  entry_blocks_.back().push_back(e);
  ++entry_count_;
}

HelpRecord RecordSet::library_record(std::size_t i) const {
  HelpRecord r;
  record_from_row(rows_.data() + i * row_len_, cell_at_, cell_width_, cell_decimals_, static_cast<std::uint32_t>(i + 1),
                  r);
  return r;
}

SetRecord RecordSet::operator[](std::size_t i) const {
  SetRecord s;
  s.number = static_cast<std::uint32_t>(i + 1);
  if (!source) {
    const HelpRecord r = library_record(i);
    s.key = r.key();
    s.window_text = r.window();
    s.window = record_window(r);
    s.text = preview_ ? std::string_view(texts_) : text_in_store(r, store_);
    s.deleted = r.deleted;
    return s;
  }
  const SourceEntry& e = entry(i);
  s.key = keys_.substr(e.key_at, e.key_len);
  const Window w{e.corners[0], e.corners[1], e.corners[2], e.corners[3]};
  s.window = w;
  s.window_text = w.text();
  if (e.offset >= 0 && e.len >= 0 && static_cast<std::size_t>(e.offset) <= texts_.size()) {
    s.text = std::string_view(texts_).substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.len));
  }
  s.key_line = e.key_line;
  s.window_line = e.window_line;
  return s;
}

std::string RecordSet::key(std::size_t i) const {
  if (source) return keys_.substr(entry(i).key_at, entry(i).key_len);
  return library_record(i).key();
}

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
  // Read straight into a string of the file's size; then on, for a file
  // that grew, until a read comes back short.
  const std::optional<std::uint64_t> size = file->size();
  std::string bytes(size ? static_cast<std::size_t>(*size) : 0, '\0');
  bool failed = false;
  std::size_t got = file->read_full(bytes.data(), bytes.size(), failed);
  if (got == bytes.size() && !failed) {
    char more[1 << 16];
    for (std::size_t n = sizeof more; n == sizeof more && !failed;) {
      n = file->read_full(more, sizeof more, failed);
      bytes.append(more, n);
      got += n;
    }
  }
  if (failed) {
    why = "read error";
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

std::optional<RecordSet> source_records(std::string_view bytes, const std::string& name, std::string& why) {
  platform::TextReader reader(bytes);
  return RecordSetLoader::compile(reader, bytes.size(), name, false, why);
}

namespace {

std::optional<RecordSet> compile_file(const std::string& path, bool preview, std::string& why) {
  std::optional<platform::File> file = open_for_reading(path, why);
  if (!file) return std::nullopt;
  // A file that grows as it is read holds more than its size said: the
  // room is made for what it held at the start.
  const std::optional<std::uint64_t> size = file->size();
  platform::TextReader reader(std::move(*file));
  return RecordSetLoader::compile(reader, size ? *size : 0, path, preview, why);
}

}  // namespace

std::optional<RecordSet> read_source_records(const std::string& path, std::string& why) {
  return compile_file(path, false, why);
}

std::optional<RecordSet> read_source_preview(const std::string& path, std::string& why) {
  return compile_file(path, true, why);
}

std::optional<RecordSet> load_source(const std::string& path) {
  std::string why;
  std::optional<RecordSet> set = read_source_records(path, why);
  if (!set) message(path + ": " + why);
  return set;
}

std::optional<RecordSet> read_library_records(OpenLibrary& lib) {
  RecordSet set;
  set.name = shown(lib.paths.table);
  if (!RecordSetLoader::read_library(set, lib)) return std::nullopt;
  return set;
}

std::optional<RecordSet> load_library(OpenLibrary& lib) {
  std::optional<RecordSet> set = read_library_records(lib);
  if (!set) message(shown(lib.paths.table) + ": read error");
  return set;
}

std::optional<RecordSet> library_preview(OpenLibrary& lib) {
  RecordSet set;
  set.name = shown(lib.paths.table);
  if (!RecordSetLoader::read_library_preview(set, lib)) {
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
