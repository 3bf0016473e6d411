// inputs.cpp - outputs compared with inputs by identity.
#include "tool/cli/inputs.h"

#include "platform/std_streams.h"
#include "tool/cli/open_error.h"
#include "tool/cli/output.h"

namespace tool {

void Inputs::add(std::string_view dos_path, std::string what, bool read) {
  const platform::FileFacts facts = platform::file_facts(dos_path);
  if (facts.kind == platform::FileKind::kMissing) return;  // nothing there to write over
  entries_.push_back({facts.identity, std::move(what), read});
}

void Inputs::add_read(std::string_view dos_path, std::string what) { add(dos_path, std::move(what), true); }
void Inputs::add_kept(std::string_view dos_path, std::string what) { add(dos_path, std::move(what), false); }

const std::string* Inputs::what_is(const platform::FileIdentity& identity, bool read_only) const {
  for (const Entry& e : entries_) {
    if (e.identity == identity && (e.read || !read_only)) return &e.what;
  }
  return nullptr;
}

bool output_clear(const std::optional<std::string>& out, const Inputs& inputs) {
  if (!out || *out == "-") {
    const std::optional<platform::FileIdentity> file = platform::standard_output_file();
    const std::string* what = file ? inputs.what_is(*file, true) : nullptr;
    if (what != nullptr) message("standard output is " + *what);
    return what == nullptr;
  }
  // What the writing would reach: the end of a chain of links, looked up
  // as the replacement looks it up.
  const platform::FileFacts facts = platform::file_facts(platform::write_target(*out).path);
  // A name the system cannot take would be found out only at the rename,
  // after all is written.
  if (platform::error_cause(facts.os_error) == platform::ErrorCause::kNameTooLong) {
    message(*out + ": " + open_error_text(platform::kAccessDenied, facts.os_error));
    return false;
  }
  if (facts.kind == platform::FileKind::kMissing) return true;
  const std::string* what = inputs.what_is(facts.identity, false);
  if (what != nullptr) message("-o '" + *out + "' is " + *what);
  return what == nullptr;
}

}  // namespace tool
