// replace_file_windows.cpp - the Win32 calls behind the replacement of a
// file (face.h). The temporary is created new (never an existing file or a
// link standing there) and shared for deletion only, so that the console
// event handler can delete it while it is open; MoveFileEx replaces the
// target, written through to the disk before it returns.
#include <cstdlib>

#include "platform/face.h"
#include "platform/syscalls.h"
#include "platform/windows/win32.h"

namespace platform::face {

namespace {

constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

bool name_taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool may_have_written(long pid, const std::string&) {
  if (pid == process_id()) return true;
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // one we may not look at
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  syscalls().close_handle(process);
  return runs;
}

SplitPath split_host_path(const std::string& host_path) {
  const std::size_t sep = host_path.find_last_of("\\/:");
  if (sep == std::string::npos) return {"", host_path};
  return {host_path.substr(0, sep + 1), host_path.substr(sep + 1)};
}

bool list_names(const std::string& dir, std::vector<std::string>& names) {
  WIN32_FIND_DATAA found;
  const HANDLE find = syscalls().find_first_file((dir + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    names.emplace_back(found.cFileName);
  } while (syscalls().find_next_file(find, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  syscalls().find_close(find);
  return complete;
}

bool exists(const std::string& host_path) {
  return syscalls().get_file_attributes(host_path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_link(const std::string& host_path) {
  const DWORD attributes = syscalls().get_file_attributes(host_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

int target_refusal(const std::string& target) {
  const DWORD attributes = syscalls().get_file_attributes(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return ERROR_ACCESS_DENIED;
  // Held open by another process that does not share it for deletion (a
  // share mode of 0, or reading and writing only): the new file could not
  // be renamed over it, so it is refused now, before anything is written.
  const HANDLE probe =
      syscalls().create_file(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : 0;
  syscalls().close_handle(probe);
  return 0;
}

Created create_new(const std::string& host_path) {
  Created created;
  const HANDLE handle = syscalls().create_file(host_path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    created.error = static_cast<int>(GetLastError());
    created.exists = name_taken(static_cast<DWORD>(created.error));
    return created;
  }
  created.fd = descriptor_of(handle);
  if (created.fd < 0) {
    syscalls().delete_file(host_path.c_str());
    created.error = ERROR_TOO_MANY_OPEN_FILES;
  }
  return created;
}

// The new file inherits the directory's access rights, as the old one did;
// the read-only attribute has refused the replacement already.
void keep_permissions(int, const std::string&) {}

bool rename_over(const std::string& from, const std::string& to) {
  return syscalls().move_file_ex(from.c_str(), to.c_str(), kMoveFlags) != 0;
}

int link_file(const std::string& existing, const std::string& link, bool& exists) {
  if (syscalls().create_hard_link(link.c_str(), existing.c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  exists = name_taken(error);
  return static_cast<int>(error);
}

void remove_file(const std::string& host_path) { syscalls().delete_file(host_path.c_str()); }

}  // namespace platform::face
