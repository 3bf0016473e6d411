// replace_file.cpp - temporary outputs renamed into place.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/path.h"
#include "platform/syscalls.h"

namespace platform {

namespace {

constexpr int kMaxTempTries = 100;

ReplacementResult failure(int os_error, const std::string& host_path) {
  ReplacementResult result;
  result.os_error = os_error;
  result.dos_error = dos_error_for(os_error, host_path);
  return result;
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

std::string temp_name(const std::string& target, const std::string& attempt) {
  const std::string dir = host_dir(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, kMaxTempBase);
  std::string name = dir == "/" ? "/" : dir + "/";
  name += "." + base + "." + std::to_string(::getpid()) + "-" + attempt + ".tmp";
  return name;
}

// ==== Temporaries removed when a signal ends the process ====

// The paths of the temporaries not yet renamed into place, in fixed storage
// that the signal handler may read (a path that does not fit is not kept).
constexpr int kMaxLive = 4;
constexpr std::size_t kMaxLivePath = 4096;
char g_live[kMaxLive][kMaxLivePath];
volatile sig_atomic_t g_live_used[kMaxLive];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void add_live(const std::string& path) {
  if (path.size() >= kMaxLivePath) return;
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i]) continue;
    path.copy(g_live[i], path.size());
    g_live[i][path.size()] = '\0';
    g_live_used[i] = 1;
    return;
  }
}

void drop_live(const std::string& path) {
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i] && path == g_live[i]) g_live_used[i] = 0;
  }
}

extern "C" void remove_live_and_end(int sig) {
  for (int i = 0; i < kMaxLive; ++i) {
    if (g_live_used[i]) syscalls().unlink(g_live[i]);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void remove_temporaries_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_live_and_end;
  sigemptyset(&action.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started us stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kCleanupSignals) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

ReplacementFile::ReplacementFile(File file, std::string temp, std::string target)
    : writer_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}

ReplacementResult ReplacementFile::create(std::string_view dos_path) {
  const std::string target = resolve(dos_path);
  if (const int refusal = target_refusal(target); refusal != 0) return failure(refusal, target);
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string temp = temp_name(target, std::to_string(attempt));
    const int fd = syscalls().open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return failure(errno, target);
    add_live(temp);
    ReplacementResult result;
    result.file.reset(new ReplacementFile(File(fd), std::move(temp), target));
    return result;
  }
  return failure(EEXIST, target);
}

bool ReplacementFile::commit() {
  if (syscalls().rename(temp_.c_str(), target_.c_str()) != 0) return false;
  drop_live(temp_);
  committed_ = true;
  return true;
}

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

bool ReplacementFile::restore_previous() {
  if (!kept_ || !committed_) return false;
  bool ok = false;
  if (!previous_.empty()) {
    ok = syscalls().rename(previous_.c_str(), target_.c_str()) == 0;
    if (ok) previous_.clear();
  } else if (!had_target_) {
    ok = syscalls().unlink(target_.c_str()) == 0;
  }
  return ok;
}

void ReplacementFile::drop_previous() {
  if (!previous_.empty()) syscalls().unlink(previous_.c_str());
  previous_.clear();
}

ReplacementFile::~ReplacementFile() {
  drop_previous();
  if (committed_) return;
  writer_.close();
  syscalls().unlink(temp_.c_str());
  drop_live(temp_);
}

}  // namespace platform
