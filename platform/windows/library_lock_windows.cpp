// library_lock_windows.cpp - the help library lock on Windows: a handle on
// the library directory itself, opened for listing and adding files and
// shared for reading only. A second run that opens it so meets a sharing
// violation and waits; a program that only lists the directory is not
// kept out. Handing on: stage one keeps running while stage two runs (see
// process_windows.cpp), so its handle holds the lock all along; the handle
// is also inherited by stage two, which finds it through the variable
// TAVREL_LIBRARY_LOCK that hand_on() sets, and takes it over when it names
// the same directory.
#include "platform/library_lock.h"

#include <io.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/windows/termination_event.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

constexpr const char* kHandedOnVariable = "TAVREL_LIBRARY_LOCK";
constexpr DWORD kWaitStepMs = 20;

HANDLE open_directory(const std::string& host, DWORD access, DWORD share) {
  return CreateFileA(host.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The lock itself: fails with ERROR_SHARING_VIOLATION while another holds it.
HANDLE open_locked(const std::string& host) {
  return open_directory(host, FILE_LIST_DIRECTORY | FILE_ADD_FILE, FILE_SHARE_READ);
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The handle that the program before this one handed on for the directory
// `host`, taken out of the environment; nullptr when there is none.
HANDLE handed_on_handle(const std::string& host) {
  const std::optional<std::string> value = env_value(kHandedOnVariable);
  if (!value || value->empty()) return nullptr;
  _putenv((std::string(kHandedOnVariable) + "=").c_str());
  char* end = nullptr;
  const unsigned long long number = std::strtoull(value->c_str(), &end, 10);
  if (*end != '\0' || number == 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
  // Looked at with no access at all, which no share mode refuses.
  const HANDLE dir = open_directory(host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (dir == INVALID_HANDLE_VALUE) return nullptr;
  const bool same = same_file(handle, dir);
  CloseHandle(dir);
  if (!same) return nullptr;
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  return handle;
}

}  // namespace

LibraryLock::LibraryLock(LibraryLock&& other) noexcept : state_(other.state_), fd_(std::exchange(other.fd_, -1)) {}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    state_ = other.state_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) _close(fd_);
}

LibraryLock LibraryLock::take(std::string_view dos_dir, const Wait& wait) {
  const std::string host = resolve(dos_dir);
  if (!is_directory(host)) return {State::kNoDirectory, -1};
  HANDLE handle = open_locked(host);
  bool held_elsewhere = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  if (held_elsewhere) {
    handle = handed_on_handle(host);
    held_elsewhere = handle == nullptr;
    if (held_elsewhere) {
      handle = INVALID_HANDLE_VALUE;
      if (wait.on_wait) wait.on_wait();
    }
  }
  while (held_elsewhere) {
    if (wait.stop && wait.stop()) return {State::kStopped, -1};
    WaitForSingleObject(termination_event(), kWaitStepMs);  // a termination cuts it short
    if (wait.stop && wait.stop()) return {State::kStopped, -1};
    handle = open_locked(host);
    held_elsewhere = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  }
  if (handle == INVALID_HANDLE_VALUE) return {is_directory(host) ? State::kUnlocked : State::kNoDirectory, -1};
  const int fd = descriptor_of(handle);
  return {fd >= 0 ? State::kHeld : State::kUnlocked, fd};
}

void LibraryLock::hand_on() {
  const HANDLE handle = handle_of(fd_);
  if (handle == INVALID_HANDLE_VALUE || !SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return;
  const auto number = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle));
  _putenv((std::string(kHandedOnVariable) + "=" + std::to_string(number)).c_str());
}

}  // namespace platform
