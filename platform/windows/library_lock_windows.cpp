// library_lock_windows.cpp - the help library lock on Windows (face.h): a
// handle on the library directory itself, opened for listing and adding
// files and shared for reading only. A second run that opens it so meets a
// sharing violation and waits; a program that only lists the directory is
// not kept out, and no one can rename or remove the directory while the
// handle is open. Handing on: stage one keeps running while stage two runs
// (see process_windows.cpp), so its handle holds the lock all along; the
// handle is also inherited by stage two, which takes it over by the token
// (stage one's process id and the handle's number) that hand_on_lock()
// gives.
#include <io.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/face.h"
#include "platform/syscalls.h"
#include "platform/windows/termination_event.h"
#include "platform/windows/win32.h"

#include <tlhelp32.h>

namespace platform::face {

namespace {

constexpr DWORD kWaitStepMs = 20;

HANDLE open_directory(const std::string& host, DWORD access, DWORD share) {
  return syscalls().create_file(host.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// True when `handle` is of the directory that `host` names now.
bool is_directory_at(HANDLE handle, const std::string& host) {
  const HANDLE dir = open_directory(host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (dir == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(handle, dir);
  syscalls().close_handle(dir);
  return same;
}

// The id of the process that started this one; 0 when it cannot be told.
DWORD parent_process_id() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD parent = 0;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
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

// A token names the process that hands the lock on and the handle
// ("PID.HANDLE"). There is no exec: stage two is stage one's child (see
// process_windows.cpp), so the process the lock is handed to is the child
// of the one the token names.
std::string hand_on_lock(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || !SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return {};
  }
  return std::to_string(process_id()) + "." +
         std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
}

int adopt_lock(std::string_view token, const std::string& host, bool&) {
  const std::string text(token);
  char* end = nullptr;
  const unsigned long long pid = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '.' || pid != parent_process_id()) return -1;
  const std::string number(end + 1);
  const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || value == 0) return -1;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  // Only a handle of the directory that the path names now is the lock
  // handed on.
  if (!is_directory_at(handle, host)) return -1;
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  return descriptor_of(handle);
}

// Nothing to do: while the lock's handle is open, the directory cannot be
// renamed or removed (it is not shared for deletion), so its paths keep
// naming it.
void hold_directory(std::string_view, const std::string&, int) {}

bool same_directory(int fd, const std::string& host) { return is_directory_at(handle_of(fd), host); }

void close_descriptor(int fd) { _close(fd); }

void pause_a_step() {
  WaitForSingleObject(termination_event(), kWaitStepMs);  // a termination cuts it short
}

}  // namespace platform::face
