// replace_file_windows.cpp - temporary outputs moved into place with
// MoveFileEx (replacing the target, written through to the disk before it
// returns). The temporary is created new (never an existing file or a link
// standing there) and shared for deletion only, so that the console event
// handler can delete it while it is open.
#include "platform/replace_file.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/path.h"
#include "platform/signals.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

constexpr int kMaxTempTries = 100;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

ReplacementResult failure(DWORD error) {
  ReplacementResult result;
  result.dos_error = dos_code(error);
  return result;
}

// The error that opening an existing target for writing would have met, 0
// when it would have opened (or the target does not exist).
DWORD target_refusal(const std::string& target) {
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return ERROR_ACCESS_DENIED;
  // Held with a share mode of 0 by another process: even reading is refused.
  const HANDLE probe = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : 0;
  CloseHandle(probe);
  return 0;
}

// At most this much of the target's name goes into a temporary's name, so
// that the temporary stays within the 255 characters of a file name.
constexpr std::size_t kMaxTempBase = 200;

// A temporary's name: "." + the target's name (its first kMaxTempBase
// characters) + "." + the process id + "-" + what the attempt adds + ".tmp",
// in the target's directory.
struct TempParts {
  std::string dir;   // "" or ending with its separator
  std::string base;
};

TempParts temp_parts(const std::string& target) {
  const std::size_t sep = target.find_last_of("\\/:");
  if (sep == std::string::npos) return {"", target.substr(0, kMaxTempBase)};
  return {target.substr(0, sep + 1), target.substr(sep + 1).substr(0, kMaxTempBase)};
}

std::string temp_name(const std::string& target, const std::string& attempt) {
  const TempParts parts = temp_parts(target);
  return parts.dir + "." + parts.base + "." + std::to_string(GetCurrentProcessId()) + "-" + attempt + ".tmp";
}

// The process id in a temporary's name (".BASE.PID-..."), 0 when there is none.
DWORD temp_owner(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  char* end = nullptr;
  const unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 10);
  return *end == '-' ? static_cast<DWORD>(pid) : 0;
}

bool process_runs(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // one we may not look at
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

// Removes the temporaries for this target that earlier runs left beside it
// (a run ended by TerminateProcess or a power cut).
void remove_leftovers(const std::string& target, Leftovers leftovers) {
  const TempParts parts = temp_parts(target);
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((parts.dir + "." + parts.base + ".*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> left;
  do {
    const DWORD owner = temp_owner(found.cFileName, parts.base);
    if (owner != 0 && owner != GetCurrentProcessId() && (leftovers == Leftovers::kAll || !process_runs(owner))) {
      left.emplace_back(parts.dir + found.cFileName);
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  for (const std::string& path : left) DeleteFileA(path.c_str());
}

}  // namespace

ReplacementFile::ReplacementFile(File file, std::string temp, std::string target)
    : writer_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}

ReplacementResult ReplacementFile::create(std::string_view dos_path, Leftovers leftovers) {
  const std::string target = resolve(dos_path);
  if (const DWORD refusal = target_refusal(target); refusal != 0) return failure(refusal);
  remove_leftovers(target, leftovers);
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string temp = temp_name(target, std::to_string(attempt));
    const HANDLE handle =
        CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return failure(error);
    }
    const int fd = descriptor_of(handle);
    if (fd < 0) {
      DeleteFileA(temp.c_str());
      return failure(ERROR_TOO_MANY_OPEN_FILES);
    }
    add_temporary(temp);
    ReplacementResult result;
    result.file.reset(new ReplacementFile(File(fd), std::move(temp), target));
    return result;
  }
  return failure(ERROR_FILE_EXISTS);
}

bool ReplacementFile::commit() {
  if (!MoveFileExA(temp_.c_str(), target_.c_str(), kMoveFlags)) return false;
  drop_temporary(temp_);
  committed_ = true;
  return true;
}

// The move was written through (MOVEFILE_WRITE_THROUGH).
bool ReplacementFile::sync_name() { return true; }

void ReplacementFile::keep_previous() {
  kept_ = true;
  had_target_ = GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!had_target_) return;
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    std::string previous = temp_name(target_, "previous-" + std::to_string(attempt));
    if (CreateHardLinkA(previous.c_str(), target_.c_str(), nullptr)) {
      previous_ = std::move(previous);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return;
  }
}

void ReplacementFile::restore_previous() {
  if (!kept_ || !committed_) return;
  if (!previous_.empty()) {
    if (MoveFileExA(previous_.c_str(), target_.c_str(), kMoveFlags)) previous_.clear();
  } else if (!had_target_) {
    DeleteFileA(target_.c_str());
  }
}

void ReplacementFile::drop_previous() {
  if (!previous_.empty()) DeleteFileA(previous_.c_str());
  previous_.clear();
}

ReplacementFile::~ReplacementFile() {
  drop_previous();
  if (committed_) return;
  static_cast<void>(writer_.close());  // the temporary goes anyway
  DeleteFileA(temp_.c_str());
  drop_temporary(temp_);
}

}  // namespace platform
