// library_lock_windows.cpp - the help library lock on Windows (face.h): a
// handle on the library directory itself, opened for listing and adding
// files and shared for reading only. A second run that opens it so meets a
// sharing violation and waits; a program that only lists the directory is
// not kept out, and no one can rename or remove the directory while the
// handle is open. Handing on: stage one keeps running while stage two runs
// (see process_windows.cpp), so its handle holds the lock all along; the
// handle is also inherited by stage two, which takes it over by the token
// (the handle's number) that hand_on_lock() gives.
#include <io.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/face.h"
#include "platform/windows/termination_event.h"
#include "platform/syscalls.h"
#include "platform/windows/win32.h"

namespace platform::face {

namespace {

constexpr DWORD kWaitStepMs = 20;

HANDLE open_directory(const std::string& host, DWORD access, DWORD share) {
  return syscalls().create_file(host.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

LockTry try_lock(const std::string& host, int) {
  if (!is_directory(host)) return {LockOutcome::kNoDirectory, -1};
  // The lock itself: fails with ERROR_SHARING_VIOLATION while another holds it.
  const HANDLE handle = open_directory(host, FILE_LIST_DIRECTORY | FILE_ADD_FILE, FILE_SHARE_READ);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return {LockOutcome::kHeld, -1};
    return {is_directory(host) ? LockOutcome::kFailed : LockOutcome::kNoDirectory, -1};
  }
  const int fd = descriptor_of(handle);
  return {fd >= 0 ? LockOutcome::kTaken : LockOutcome::kFailed, fd};
}

std::string hand_on_lock(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || !SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return {};
  }
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
}

int adopt_lock(std::string_view token, bool&) {
  const std::string number(token);
  char* end = nullptr;
  const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || value == 0) return -1;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  // Only a handle of a directory is a lock handed on.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return -1;
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  return descriptor_of(handle);
}

// Nothing to do: while the lock's handle is open, the directory cannot be
// renamed or removed (it is not shared for deletion), so its paths keep
// naming it.
void hold_directory(std::string_view, const std::string&, int) {}

bool same_directory(int fd, const std::string& host) {
  const HANDLE dir = open_directory(host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (dir == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(handle_of(fd), dir);
  syscalls().close_handle(dir);
  return same;
}

void close_descriptor(int fd) { _close(fd); }

void pause_a_step() {
  WaitForSingleObject(termination_event(), kWaitStepMs);  // a termination cuts it short
}

}  // namespace platform::face
