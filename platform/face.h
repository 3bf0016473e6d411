// face.h - what each system's face (platform/posix/, platform/windows/)
// supplies to the policies that platform/ writes once for both: the
// replacement of an output file (replace_file.cpp), the wait for the help
// library lock (library_lock.cpp), the search for a program
// (program_search.cpp) and the listing of a directory (directory_listing.cpp). Internal to platform/: the stages and
// the tool use the policies' own headers.
//
// Error codes here are the face's own (errno, GetLastError()); dos_error_for
// (file.h) turns them into DOS codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::face {

// ---- Processes and names

long process_id();

// True when the process `pid` may be the run that wrote the file at
// host_path: it still runs (this one included) and did not start after the
// file was last written (then its id is one used again), or it is one that
// this process may not look at (it runs as another user).
bool may_have_written(long pid, const std::string& host_path);

// A host path cut after its last separator: the directory with that
// separator (the current directory's for a bare name), and the name.
struct SplitPath {
  std::string dir;
  std::string name;
};
SplitPath split_host_path(const std::string& host_path);

// Appends the names in `dir` (a SplitPath::dir) to `names`; false when it
// cannot be listed to its end.
bool list_names(const std::string& dir, std::vector<std::string>& names);

// True when something stands at host_path (a link is not followed).
bool exists(const std::string& host_path);

// True when host_path names a regular file (links followed).
bool is_regular_file(const std::string& host_path);

// True when host_path is a symbolic link (on Windows, any reparse point: a
// link or a junction), whatever it leads to.
bool is_link(const std::string& host_path);

// ---- Replacing a file

// The error that opening the existing target for writing would meet (a
// directory, read-only, held for exclusive use by another process, or on
// Windows held open by one that does not let it be replaced); 0 when it
// would open, or when there is no target.
int target_refusal(const std::string& target);

// A file created new at host_path (never an existing file, never through a
// link), open for writing: its descriptor, or -1 with the error; `exists`
// when the name was taken already (`error` then says so too).
struct Created {
  int fd = -1;
  int error = 0;
  bool exists = false;
};
Created create_new(const std::string& host_path);

// Gives the new file `fd` the permissions of the file at `target`, and its
// owner and group where this process may set them; nothing when there is no
// such file.
void keep_permissions(int fd, const std::string& target);

// Renames `from` over `to`, replacing it; false when that failed.
bool rename_over(const std::string& from, const std::string& to);

// Makes `link` a second name of the file `existing`: 0, or the error, with
// `exists` set when the name `link` was taken already.
int link_file(const std::string& existing, const std::string& link, bool& exists);

void remove_file(const std::string& host_path);

// ---- The help library lock

enum class LockOutcome {
  kTaken,        // the lock is this process's now
  kHeld,         // another holds it
  kNoDirectory,  // the directory does not exist, or is no directory
  kFailed,       // it cannot be locked here (no access, no locks)
};

struct LockTry {
  LockOutcome outcome = LockOutcome::kFailed;
  int fd = -1;  // the lock's descriptor when taken; after kHeld, what the
                // next try may reuse (or -1)
};

// One try at the lock on the directory `host`, without waiting. `probe` is
// what the last kHeld try left (or -1); it is reused or closed.
LockTry try_lock(const std::string& host, int probe);

// Keeps the lock's descriptor open for the program that replaces this
// process: the token that names it there ("" when it cannot be kept).
std::string hand_on_lock(int fd);

// The descriptor that a token of hand_on_lock names in the program it was
// handed to: only when the token was handed on to this very process (by
// the program it replaced), and the descriptor is of the directory at
// `host` as that path names it now, with the lock held through it. -1 for
// any other token (stale, inherited from another process, forged): it is
// ignored. `failed` is set when a call gave an error that leaves the
// question open: the lock then counts as not taken.
int adopt_lock(std::string_view token, const std::string& host, bool& failed);

// From now on, every file of the directory `dos_dir` (as built; `host` as
// looked up) is reached through the lock's descriptor `fd`, until it is
// closed.
void hold_directory(std::string_view dos_dir, const std::string& host, int fd);

// True when the lock's descriptor `fd` is of the directory at `host`.
bool same_directory(int fd, const std::string& host);

// Closes a lock's descriptor (and what hold_directory made of it).
void close_descriptor(int fd);

// Sleeps a step of the wait (some milliseconds); a termination cuts it short.
void pause_a_step();

// ---- Programs

// How the places of a program are named: "./" or ".\" for the current
// directory, the separator of PATH's entries, the joiner of an entry and a
// file name, and what the system adds to a program's name.
struct ProgramNaming {
  std::string_view here;
  char path_separator;
  char joiner;
  std::string_view suffix;
};
extern const ProgramNaming kProgramNaming;

// The folder of the running program where the system looks there for the
// programs that come with it, after the current directory and before PATH
// (Windows); nullopt where it does not (POSIX). Ends with a separator.
std::optional<std::string> program_folder();

}  // namespace platform::face
