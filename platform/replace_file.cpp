// replace_file.cpp - temporary outputs renamed into place.
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/path.h"
#include "platform/signals.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

constexpr int kMaxTempTries = 100;

ReplacementResult failure(int os_error, const std::string& host_path) {
  return failed_open<ReplacementResult>(os_error, host_path);
}

// The errno that opening an existing target for writing would have met, 0
// when it would have opened (or the target does not exist).
int target_refusal(const std::string& target) {
  struct stat st;
  if (syscalls().stat(target.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if ((st.st_mode & S_IWUSR) == 0) return EACCES;
  const int fd = syscalls().open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return 0;  // cannot look at the lock; the rename decides
  int refusal = 0;
  if (syscalls().flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) refusal = EWOULDBLOCK;
  syscalls().close(fd);  // releases the probe's lock, if it got one
  return refusal;
}

// At most this much of the target's name goes into a temporary's name, so
// that the temporary stays within the 255 bytes of a file name however long
// the target's name is.
constexpr std::size_t kMaxTempBase = 200;

// A temporary's name: "." + the target's name (its first kMaxTempBase
// bytes) + "." + the process id + "-" + what the attempt adds + ".tmp".
std::string temp_base(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, kMaxTempBase);
}

std::string in_dir(const std::string& dir, const std::string& name) {
  return (dir == "/" ? "/" : dir + "/") + name;
}

std::string temp_name(const std::string& target, const std::string& attempt) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + a
  // temporary string.
  std::string name(".");
  name.append(temp_base(target)).append(".").append(std::to_string(::getpid())).append("-").append(attempt);
  return in_dir(host_dir(target), name.append(".tmp"));
}

// The process id in a temporary's name for the target of this base, 0 when
// `name` is no such temporary.
long temp_owner(std::string_view name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < prefix.size() + kSuffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return 0;
  }
  const std::string rest(name.substr(prefix.size()));
  char* end = nullptr;
  const long pid = std::strtol(rest.c_str(), &end, 10);
  return end != rest.c_str() && *end == '-' && pid > 0 ? pid : 0;
}

// True for a process that still runs (this one included), or that this
// process may not signal (it runs as another user).
bool process_runs(long pid) {
  return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Removes the temporaries for this target that earlier runs left beside it.
// A listing that fails leaves them for the next run.
void remove_leftovers(const std::string& target, Leftovers leftovers) {
  const std::string dir = host_dir(target);
  const std::string base = temp_base(target);
  DIR* d = syscalls().opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> left;
  while (const dirent* entry = syscalls().readdir(d)) {
    const long owner = temp_owner(entry->d_name, base);
    if (owner != 0 && (leftovers == Leftovers::kAll || !process_runs(owner))) left.emplace_back(entry->d_name);
  }
  syscalls().closedir(d);
  for (const std::string& name : left) syscalls().unlink(in_dir(dir, name).c_str());
}

}  // namespace

ReplacementFile::ReplacementFile(File file, std::string temp, std::string target)
    : writer_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}

ReplacementResult ReplacementFile::create(std::string_view dos_path, Leftovers leftovers) {
  const std::string target = resolve(dos_path);
  if (const int refusal = target_refusal(target); refusal != 0) return failure(refusal, target);
  remove_leftovers(target, leftovers);
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string temp = temp_name(target, std::to_string(attempt));
    const int fd = syscalls().open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return failure(errno, target);
    add_temporary(temp);
    ReplacementResult result;
    result.file.reset(new ReplacementFile(File(fd), std::move(temp), target));
    return result;
  }
  return failure(EEXIST, target);
}

bool ReplacementFile::commit() {
  if (syscalls().rename(temp_.c_str(), target_.c_str()) != 0) return false;
  drop_temporary(temp_);
  committed_ = true;
  return true;
}

bool ReplacementFile::sync_name() { return sync_directory(host_dir(target_)); }

void ReplacementFile::keep_previous() {
  kept_ = true;
  struct stat st;
  had_target_ = syscalls().lstat(target_.c_str(), &st) == 0;
  if (!had_target_) return;
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string previous = temp_name(target_, "previous-" + std::to_string(attempt));
    if (syscalls().link(target_.c_str(), previous.c_str()) == 0) {
      previous_ = std::move(previous);
      return;
    }
    if (errno != EEXIST) return;
  }
}

void ReplacementFile::restore_previous() {
  if (!kept_ || !committed_) return;
  if (!previous_.empty()) {
    if (syscalls().rename(previous_.c_str(), target_.c_str()) == 0) previous_.clear();
  } else if (!had_target_) {
    syscalls().unlink(target_.c_str());
  }
}

void ReplacementFile::drop_previous() {
  if (!previous_.empty()) syscalls().unlink(previous_.c_str());
  previous_.clear();
}

ReplacementFile::~ReplacementFile() {
  drop_previous();
  if (committed_) return;
  static_cast<void>(writer_.close());  // the temporary goes anyway
  syscalls().unlink(temp_.c_str());
  drop_temporary(temp_);
}

}  // namespace platform
