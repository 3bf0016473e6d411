// file.h - files opened by DOS-style path, with DOS error codes for a failed
// open, read-only files refused for writing even to root, and exclusive use
// held with flock. Every call goes through the table in syscalls.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// DOS error codes of a failed open or create.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kSharingViolation = 32;

enum class OpenMode {
  kRead,                // read only, shared
  kReadWriteExclusive,  // read and write, held for exclusive use
  kCreateExclusive,     // create, or empty an existing file; read and write,
                        // held for exclusive use
  kWriteStraight,       // write only, an existing device, FIFO or socket
                        // (links followed): nothing created, emptied or held
};

// An open file descriptor. Reads and writes retry on EINTR (one policy for
// every file, in descriptor_write.h and the faces' read); a failed call
// keeps its errno in last_error(). Closing the descriptor in the destructor
// ignores errors; call close() where a failed close matters.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int last_error() const { return error_; }

  // Up to len bytes; the count, 0 at the end of the file, -1 on failure.
  [[nodiscard]] long read(void* buf, std::size_t len);
  // The same for a file that may keep its reader waiting (a FIFO whose
  // writer stalls, a device): SIGTERM or SIGHUP (signals.h) cuts the wait
  // short, and once either has arrived nothing more is read: -1, with EINTR
  // in last_error().
  [[nodiscard]] long read_unless_terminated(void* buf, std::size_t len);
  // Reads until len bytes have arrived, the file ends or a read fails; how
  // many arrived. A failed read sets `failed` (and last_error()).
  [[nodiscard]] std::size_t read_full(void* buf, std::size_t len, bool& failed);
  // Writes all len bytes unless a call fails; returns how many were written.
  // Partial writes go on, and so do calls that a signal interrupted.
  [[nodiscard]] std::size_t write_all(const void* buf, std::size_t len);
  [[nodiscard]] bool seek(std::uint64_t offset);
  [[nodiscard]] bool truncate(std::uint64_t len);
  [[nodiscard]] std::optional<std::uint64_t> size();
  // Writes the file's bytes through to the disk, so that a power cut keeps
  // them; false when the disk refused them. A file system that cannot sync
  // this kind of file counts as done.
  [[nodiscard]] bool sync();
  // Closes the descriptor; true when the close succeeded.
  [[nodiscard]] bool close();

 private:
  int fd_ = -1;
  int error_ = 0;
};

struct OpenResult {
  File file;
  int dos_error = 0;      // 0 when the file is open
  int os_error = 0;       // the system's code behind dos_error (error_cause)
  std::string host_path;  // the name the file was opened by, looked up
};

// Opens the file that a DOS-style path names (see path.h for the lookup).
OpenResult open_file(std::string_view dos_path, OpenMode mode);

// Writes the names in the directory host_dir through to the disk, so that a
// file just created, renamed or erased there stays so after a power cut;
// false when the disk refused them. A directory that cannot be opened for
// reading, or a file system that cannot sync one, counts as done: nothing
// more can be done for it.
[[nodiscard]] bool sync_directory(const std::string& host_dir);

// Deletes the file that a DOS-style path names; 0 or the DOS error code.
int erase_file(std::string_view dos_path);

// Deletes the file by the host name that open_file gave it (host_path),
// with no lookup, so that what goes is the file that was created, never a
// case variant beside it; 0 or the DOS error code.
int erase_created_file(const std::string& host_path);

// The DOS code for a failed open of host_path with the given errno.
int dos_error_for(int os_error, const std::string& host_path);

// A failed open's result (OpenResult, ReplacementResult): no file, and the
// DOS code for the errno.
template <typename Result>
Result failed_open(int os_error, const std::string& host_path) {
  Result result;
  result.dos_error = dos_error_for(os_error, host_path);
  result.os_error = os_error;
  return result;
}

// What a system's error code (File::last_error(), TextWriter::error(), an
// open's os_error) means where a DOS code says too little: DOS has no code
// for a name too long (it is access denied, 5) nor for a closed pipe.
enum class ErrorCause {
  kOther,
  kNameTooLong,   // a name in the path, or the path, is longer than the system takes
  kPipeClosed,    // the pipe's reader has gone
  kFileTooLarge,  // past the file-size limit (ulimit -f)
  kDiskFull,      // no room left on the disk, or the quota is used up
};
ErrorCause error_cause(int os_error);

// True when a DOS-style path names something other than a file or a
// directory (a device, a FIFO, a socket), links followed: renaming a new
// file over it would replace it.
bool is_special_file(std::string_view dos_path);

// True when a DOS-style path names a directory (links followed); opening
// one fails as access denied, as on DOS, and callers may say what it is.
bool names_directory(std::string_view dos_path);

// True when a DOS-style path starts with a drive ("Q:", also after "\\?\")
// that the system does not have, which is then why it cannot be opened or
// made (Windows; elsewhere a drive letter is a name like any other and this
// is false).
bool names_missing_drive(std::string_view dos_path);

// Where writing to a DOS-style path lands. A device, FIFO or socket (links
// followed) is written straight (kWriteStraight): renaming a new file over
// it would put a file in its place. Anything else is a file to replace
// whole: the file that the path names, symbolic links followed to their
// end, so that a link stays a link and its target gets the new bytes.
struct WriteTarget {
  bool straight = false;
  std::string path;  // the DOS-style path to open or to replace
};
WriteTarget write_target(std::string_view dos_path);

// What a file is for comparing names: the same for every name of one file
// (another case, backslashes, a symbolic link, a hard link). The device and
// the inode; on Windows the volume and the file's index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileKind { kMissing, kFile, kDirectory, kOther };  // kOther: a device, FIFO or socket

// What a DOS-style path names, looked up as open_file looks it up, links
// followed. `os_error` is set when the look-up failed otherwise than on a
// name that is not there (a name too long, a directory that may not be
// searched); the kind is then kMissing.
struct FileFacts {
  FileKind kind = FileKind::kMissing;
  FileIdentity identity;  // when the kind is not kMissing
  int os_error = 0;
};
FileFacts file_facts(std::string_view dos_path);

// True when host_path exists and lacks the owner-write bit: the file counts
// as read-only and is never opened for writing, whoever runs the program.
bool is_read_only(const std::string& host_path);

}  // namespace platform
