// replace_file.cpp - temporary outputs renamed into place: the policy, the
// same on every system. The calls themselves are the face's (face.h).
#include "platform/replace_file.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/face.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/signals.h"

namespace platform {

namespace {

constexpr int kMaxTempTries = 100;

ReplacementResult failure(int os_error, const std::string& host_path) {
  return failed_open<ReplacementResult>(os_error, host_path);
}

// At most this much of the target's name goes into a temporary's name, so
// that the temporary stays within the 255 bytes of a file name however long
// the target's name is.
constexpr std::size_t kMaxTempBase = 200;

std::string temp_base(const std::string& target) { return face::split_host_path(target).name.substr(0, kMaxTempBase); }

// A temporary's name, in the target's directory: "." + the target's name
// (its first kMaxTempBase bytes) + "." + the process id + "-" + what the
// attempt adds + ".tmp".
std::string temp_name(const std::string& target, const std::string& attempt) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + a
  // temporary string.
  std::string name = face::split_host_path(target).dir;
  name.append(".").append(temp_base(target)).append(".").append(std::to_string(face::process_id()));
  return name.append("-").append(attempt).append(".tmp");
}

// The process id in a temporary's name for the target of this base, 0 when
// `name` is no such temporary. Names match without regard to case, as the
// target's name does: a run that spelled the target in another case left
// its temporaries under that spelling.
long temp_owner(std::string_view name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < prefix.size() + kSuffix.size() || !equal_ignoring_case(name.substr(0, prefix.size()), prefix) ||
      !equal_ignoring_case(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return 0;
  }
  const std::string rest(name.substr(prefix.size()));
  char* end = nullptr;
  const long pid = std::strtol(rest.c_str(), &end, 10);
  return end != rest.c_str() && *end == '-' && pid > 0 ? pid : 0;
}

// Removes the temporaries for this target that earlier runs left beside it;
// never this process's own. A listing that fails removes what it listed.
void remove_leftovers(const std::string& target, Leftovers leftovers) {
  if (leftovers == Leftovers::kRemoved) return;
  const face::SplitPath parts = face::split_host_path(target);
  const std::string base = temp_base(target);
  std::vector<std::string> names;
  static_cast<void>(face::list_names(parts.dir, names));
  for (const std::string& name : names) {
    const long owner = temp_owner(name, base);
    if (owner == 0 || owner == face::process_id()) continue;
    const std::string path = parts.dir + name;
    if (leftovers == Leftovers::kAll || !face::may_have_written(owner, path)) face::remove_file(path);
  }
}

// The target's name and the process id in a temporary's name, whatever the
// target: "." + name + "." + id + "-" + attempt + ".tmp" (no attempt holds a
// point). Nullopt for any other name.
std::optional<std::pair<std::string_view, long>> temp_target(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + kSuffix.size() || name.front() != '.' ||
      !equal_ignoring_case(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return std::nullopt;
  }
  const std::string_view inner = name.substr(1, name.size() - 1 - kSuffix.size());
  const std::size_t point = inner.rfind('.');
  if (point == std::string_view::npos) return std::nullopt;
  const std::string_view target = inner.substr(0, point);
  const long owner = temp_owner(name, std::string(target));
  if (owner == 0) return std::nullopt;
  return std::make_pair(target, owner);
}

}  // namespace

void remove_leftovers_in(const std::string& host_dir, const std::function<bool(std::string_view name)>& is_target) {
  std::vector<std::string> names;
  static_cast<void>(face::list_names(host_dir, names));
  for (const std::string& name : names) {
    const auto found = temp_target(name);
    if (!found || found->second == face::process_id() || !is_target(found->first)) continue;
    const std::string path = host_dir + name;
    if (!face::may_have_written(found->second, path)) face::remove_file(path);
  }
}

ReplacementFile::ReplacementFile(File file, std::string temp, std::string target)
    : writer_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}

ReplacementResult ReplacementFile::create(std::string_view dos_path, Leftovers leftovers) {
  return create_at(resolve(dos_path), leftovers);
}

ReplacementResult ReplacementFile::create_at(const std::string& target, Leftovers leftovers) {
  if (const int refusal = face::target_refusal(target); refusal != 0) return failure(refusal, target);
  remove_leftovers(target, leftovers);
  int taken_error = 0;  // the error of a name taken, should every try meet one
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string temp = temp_name(target, std::to_string(attempt));
    const face::Created created = face::create_new(temp);
    taken_error = created.error;
    if (created.exists) continue;
    if (created.fd < 0) return failure(created.error, target);
    // The new output is never wider open than the one it replaces.
    face::keep_permissions(created.fd, target);
    File file(created.fd);
    add_temporary(temp);
    ReplacementResult result;
    try {
      result.file.reset(new ReplacementFile(std::move(file), temp, target));
    } catch (const std::bad_alloc&) {
      // Out of memory here too: the temporary goes, and the failure with it.
      face::remove_file(temp);
      drop_temporary(temp);
      throw;
    }
    return result;
  }
  return failure(taken_error, target);
}

bool ReplacementFile::commit() {
  if (!face::rename_over(temp_, target_)) return false;
  drop_temporary(temp_);
  committed_ = true;
  return true;
}

bool ReplacementFile::sync_name() { return sync_directory(host_dir(target_)); }

void ReplacementFile::keep_previous() {
  kept_ = true;
  had_target_ = face::exists(target_);
  if (!had_target_) return;
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string previous = temp_name(target_, "previous-" + std::to_string(attempt));
    bool taken = false;
    if (face::link_file(target_, previous, taken) == 0) {
      previous_ = std::move(previous);
      return;
    }
    if (!taken) return;
  }
}

void ReplacementFile::restore_previous() {
  if (!kept_ || !committed_) return;
  if (!previous_.empty()) {
    if (face::rename_over(previous_, target_)) previous_.clear();
  } else if (!had_target_) {
    face::remove_file(target_);
  }
}

void ReplacementFile::drop_previous() {
  if (!previous_.empty()) face::remove_file(previous_);
  previous_.clear();
}

ReplacementFile::~ReplacementFile() {
  drop_previous();
  if (committed_) return;
  static_cast<void>(writer_.close());  // the temporary goes anyway
  face::remove_file(temp_);
  drop_temporary(temp_);
}

}  // namespace platform
