// fault_injection.cpp - wrappers around the real calls that count and fail.
#include "support/fault_injection.h"

#include <cerrno>
#include <cstddef>

#include "platform/syscalls.h"

namespace testing_support {

namespace {

FaultPlan g_plan;
int g_counted = 0;
bool g_fired = false;
bool g_active = false;

// True when this call of `kind` is to fail.
bool hit(CallKind kind) {
  if (!g_active || (g_plan.kinds & kind) == 0) return false;
  ++g_counted;
  if (g_fired && g_plan.sticky) return true;
  if (g_counted != g_plan.fail_at) return false;
  g_fired = true;
  return true;
}

const platform::Syscalls& real() { return platform::real_syscalls(); }

int fail_int() {
  errno = g_plan.error;
  return -1;
}

const platform::Syscalls kFaulty = {
    [](const char* p, int f, mode_t m) { return hit(kOpen) ? fail_int() : real().open(p, f, m); },
    [](int fd) {
      if (hit(kClose)) {
        real().close(fd);  // the descriptor is gone either way, as with a real failed close
        return fail_int();
      }
      return real().close(fd);
    },
    [](int fd, void* b, std::size_t n) -> ssize_t { return hit(kRead) ? fail_int() : real().read(fd, b, n); },
    [](int fd, const void* b, std::size_t n) -> ssize_t {
      if (!hit(kWrite)) return real().write(fd, b, n);
      if (g_plan.short_write && n > 1) return real().write(fd, b, n / 2);
      return fail_int();
    },
    [](int fd, off_t o, int w) -> off_t { return hit(kSeek) ? fail_int() : real().lseek(fd, o, w); },
    [](int fd, off_t l) { return hit(kTruncate) ? fail_int() : real().ftruncate(fd, l); },
    [](int fd, struct stat* st) { return real().fstat(fd, st); },
    [](const char* p, struct stat* st) { return real().stat(p, st); },
    [](const char* p, struct stat* st) { return real().lstat(p, st); },
    [](const char* a, const char* b) { return hit(kRename) ? fail_int() : real().rename(a, b); },
    [](const char* p) { return hit(kUnlink) ? fail_int() : real().unlink(p); },
    [](int fd, int op) { return hit(kLock) ? fail_int() : real().flock(fd, op); },
    [](const char* p, char* const argv[]) { return hit(kExec) ? fail_int() : real().execv(p, argv); },
};

}  // namespace

FaultInjector::FaultInjector(const FaultPlan& plan) {
  g_plan = plan;
  g_counted = 0;
  g_fired = false;
  g_active = true;
  platform::syscalls() = kFaulty;
}

FaultInjector::~FaultInjector() {
  g_active = false;
  platform::syscalls() = platform::real_syscalls();
}

bool FaultInjector::fired() const { return g_fired; }
int FaultInjector::counted() const { return g_counted; }

}  // namespace testing_support
