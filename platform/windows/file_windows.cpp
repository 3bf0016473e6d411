// file_windows.cpp - Win32 files behind the DOS-style open, create and
// erase. A File keeps a C runtime descriptor that owns the Win32 handle;
// every call goes to the handle. Exclusive use is a share mode of 0, which
// gives the DOS code 32 to whoever else opens the file; the read-only
// attribute refuses writing (also to an administrator, and under wine to
// root, which would otherwise get past it).
#include "platform/file.h"

#include <io.h>

#include <utility>

#include "platform/path.h"
#include "platform/signals.h"
#include "platform/syscalls.h"
#include "platform/windows/termination_event.h"
#include "platform/windows/win32.h"

namespace platform {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) _close(fd_);  // too late to report anything
}

namespace {

constexpr DWORD kPipeLookMs = 10;

// ReadFile and WriteFile take at most a DWORD of bytes a call.
DWORD call_len(std::size_t len) { return len > 1u << 30 ? 1u << 30 : static_cast<DWORD>(len); }

}  // namespace

long File::read(void* buf, std::size_t len) {
  DWORD got = 0;
  if (!syscalls().read_file(handle_of(fd_), buf, call_len(len), &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the end of a pipe
    error_ = static_cast<int>(error);
    return -1;
  }
  return static_cast<long>(got);
}

long File::read_unless_terminated(void* buf, std::size_t len) {
  // A pipe is looked at until bytes are there, so that a termination is
  // seen during a writer's stall; a file or device is read at once.
  const HANDLE handle = handle_of(fd_);
  if (GetFileType(handle) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    while (!termination_requested() && PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) &&
           available == 0) {
      WaitForSingleObject(termination_event(), kPipeLookMs);
    }
  }
  if (termination_requested()) {
    error_ = ERROR_OPERATION_ABORTED;
    return -1;
  }
  return read(buf, len);
}

bool File::seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!syscalls().set_file_pointer_ex(handle_of(fd_), to, nullptr, FILE_BEGIN)) {
    error_ = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

bool File::truncate(std::uint64_t len) {
  // SetEndOfFile cuts at the file pointer; the pointer is put back after,
  // as ftruncate leaves the offset alone.
  const HANDLE handle = handle_of(fd_);
  LARGE_INTEGER zero{};
  LARGE_INTEGER here{};
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(len);
  if (!syscalls().set_file_pointer_ex(handle, zero, &here, FILE_CURRENT) ||
      !syscalls().set_file_pointer_ex(handle, to, nullptr, FILE_BEGIN) || !syscalls().set_end_of_file(handle) ||
      !syscalls().set_file_pointer_ex(handle, here, nullptr, FILE_BEGIN)) {
    error_ = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

std::optional<std::uint64_t> File::size() {
  LARGE_INTEGER len;
  if (!syscalls().get_file_size_ex(handle_of(fd_), &len)) {
    error_ = static_cast<int>(GetLastError());
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(len.QuadPart);
}

bool File::sync() {
  if (!syscalls().flush_file_buffers(handle_of(fd_))) {
    error_ = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

// Windows gives a program no flush of a directory's names; the moves into
// place are made with MOVEFILE_WRITE_THROUGH instead, which returns once
// the move is on the disk.
bool sync_directory(const std::string&) { return true; }

bool File::close() {
  if (fd_ < 0) return true;
  if (_close(std::exchange(fd_, -1)) != 0) {
    error_ = ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

int dos_error_for(int os_error, const std::string&) { return dos_code(static_cast<DWORD>(os_error)); }

ErrorCause error_cause(int os_error) {
  switch (static_cast<DWORD>(os_error)) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ErrorCause::kNameTooLong;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return ErrorCause::kPipeClosed;
    case ERROR_FILE_TOO_LARGE:
      return ErrorCause::kFileTooLarge;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorCause::kDiskFull;
    default:
      return ErrorCause::kOther;
  }
}

// The identity is the volume's serial number and the file's index, which
// every name of the file shares.
FileFacts file_facts(std::string_view dos_path) {
  const std::string host = resolve(dos_path);
  FileFacts facts;
  const HANDLE handle = syscalls().create_file(host.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) facts.os_error = static_cast<int>(error);
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    facts.kind = FileKind::kOther;
  } else if (GetFileInformationByHandle(handle, &info)) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kFile;
    facts.identity = {info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  } else {
    facts.os_error = static_cast<int>(GetLastError());
  }
  syscalls().close_handle(handle);
  return facts;
}

// Devices (NUL, CON, COM1, ...) and pipes are names that no directory
// lists; what the name opens tells them from files.
bool is_special_file(std::string_view dos_path) {
  const std::string host = resolve(dos_path);
  const HANDLE handle = syscalls().create_file(host.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  syscalls().close_handle(handle);
  return type != FILE_TYPE_DISK;
}

bool names_directory(std::string_view dos_path) { return is_directory(resolve(dos_path)); }

bool names_missing_drive(std::string_view dos_path) {
  if (dos_path.substr(0, 4) == "\\\\?\\") dos_path.remove_prefix(4);
  if (dos_path.size() < 2 || dos_path[1] != ':') return false;
  const char letter = static_cast<char>(dos_path[0] | 0x20);
  if (letter < 'a' || letter > 'z') return false;
  return (GetLogicalDrives() & (DWORD{1} << (letter - 'a'))) == 0;
}

// Links are rare on Windows and followed by the system itself: a device or
// pipe is written straight, anything else replaced at its own name.
WriteTarget write_target(std::string_view dos_path) { return {is_special_file(dos_path), std::string(dos_path)}; }

bool is_read_only(const std::string& host_path) {
  const DWORD attributes = syscalls().get_file_attributes(host_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

bool is_link(const std::string& host_path) {
  const DWORD attributes = syscalls().get_file_attributes(host_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

OpenResult failed(DWORD error) {
  OpenResult result;
  result.dos_error = dos_code(error);
  result.os_error = static_cast<int>(error);
  return result;
}

}  // namespace

OpenResult open_file(std::string_view dos_path, OpenMode mode) {
  const std::string host = resolve(dos_path);
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = 0;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::kRead:
      access = GENERIC_READ;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case OpenMode::kReadWriteExclusive:
      break;
    case OpenMode::kCreateExclusive:
      disposition = CREATE_ALWAYS;  // fails with 32, nothing cut, while another holds it
      break;
    case OpenMode::kWriteStraight:
      access = GENERIC_WRITE;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
  }
  // Never written through a link (a symbolic link or junction): one that
  // stands where a file is created is replaced by the new file, and a file
  // opened for writing must not be one.
  if (mode != OpenMode::kRead && mode != OpenMode::kWriteStraight && is_link(host)) {
    if (mode != OpenMode::kCreateExclusive) return failed(ERROR_ACCESS_DENIED);
    syscalls().delete_file(host.c_str());
  }
  if (mode != OpenMode::kRead && mode != OpenMode::kWriteStraight && is_read_only(host)) {
    return failed(ERROR_ACCESS_DENIED);
  }
  const HANDLE handle =
      syscalls().create_file(host.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(GetLastError());
  const int fd = descriptor_of(handle);
  if (fd < 0) return failed(ERROR_TOO_MANY_OPEN_FILES);
  OpenResult result;
  result.file = File(fd);
  result.host_path = host;
  return result;
}

int erase_file(std::string_view dos_path) { return erase_created_file(resolve(dos_path)); }

int erase_created_file(const std::string& host_path) {
  if (syscalls().delete_file(host_path.c_str())) return 0;
  return dos_code(GetLastError());
}

}  // namespace platform
