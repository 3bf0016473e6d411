// process_windows.cpp - the hand-over to stage two on Windows. The system
// has no exec: its C runtime's _execv starts the new program and ends the
// caller with status 0 at once, so whoever waits for stage one would never
// see stage two's status. Stage one therefore starts stage two, waits for
// it and exits with its status, holding Ctrl-C and Ctrl-Break back (stage
// two ignores them) so that it never ends while stage two runs.
#include "platform/process.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/face.h"
#include "platform/syscalls.h"
#include "platform/windows/command_line.h"
#include "platform/windows/long_path.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

// While stage one waits: Ctrl-C and Ctrl-Break are stage two's to ignore.
// Closing the console or shutting down ends stage two through its quit
// step; stage one waits for that (the system gives a few seconds) and
// ends with stage two's status, not one of its own.
HANDLE g_child = nullptr;

[[noreturn]] void end_as_child() {
  WaitForSingleObject(g_child, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(g_child, &status);
  ExitProcess(status);  // from either thread: it ends the other one too
}

BOOL WINAPI while_waiting(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  end_as_child();
}

}  // namespace

namespace face {

const ProgramNaming kProgramNaming = {".\\", ';', '\\', ".exe"};

bool is_regular_file(const std::string& host_path) {
  const DWORD attributes = syscalls().get_file_attributes(host_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Windows programs find their companions in their own folder.
std::optional<std::string> program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD len = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (len == 0) return std::nullopt;
    if (len < name.size()) {
      name.resize(len);
      break;
    }
    if (name.size() >= 32768) return std::nullopt;
    name.resize(name.size() * 2);
  }
  const std::size_t sep = name.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return std::nullopt;
  return narrow_name(std::wstring_view(name).substr(0, sep + 1));
}

}  // namespace face

std::string quoted_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (handle_of(fd) == INVALID_HANDLE_VALUE) {
      // _open takes the lowest free descriptor, which is this one.
      const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (opened >= 0 && opened != fd) _close(opened);
    }
    // Every byte as written: the line ends are CR LF already.
    _setmode(fd, _O_BINARY);
  }
}

int replace_process(std::string_view name, const std::vector<std::string>& args) {
  const std::optional<std::string> program = find_program(name, env_value("PATH"));
  if (!program) return ENOENT;
  std::vector<std::string> quoted_args;
  quoted_args.reserve(args.size());
  for (const std::string& arg : args) quoted_args.push_back(quoted_argument(arg));
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : quoted_args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  SetConsoleCtrlHandler(while_waiting, TRUE);
  // _P_NOWAIT gives the process handle, so that the handler can wait too.
  const intptr_t child = syscalls().spawnv(_P_NOWAIT, program->c_str(), argv.data());
  if (child == -1) {
    const int error = errno;
    SetConsoleCtrlHandler(while_waiting, FALSE);
    return error;
  }
  g_child = reinterpret_cast<HANDLE>(child);
  end_as_child();
}

}  // namespace platform
