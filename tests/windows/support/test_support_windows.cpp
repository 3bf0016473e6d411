// test_support_windows.cpp - the test support of test_support.h on Windows
// (with temp_files.cpp): temporary directories under the system's temporary
// folder, and programs run with CreateProcess, their standard streams on
// pipes.
#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/windows/command_line.h"
#include "platform/windows/win32.h"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  const DWORD len = GetTempPathA(sizeof base, base);
  // A length above MAX_PATH means that the path did not fit and base does not hold it.
  if (len == 0 || len > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = std::string(base) + "tavrel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64() % 100000) + "-" + std::to_string(attempt);
    // CreateDirectoryA fails on a name that exists, so success means the directory is new and
    // belongs to this object. On failure the next attempt number gives another name.
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only fixtures lose the attribute first, so that they can go.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Errors go into ec, so a file that is still open elsewhere leaves the directory behind instead
  // of throwing from a destructor.
  fs::remove_all(path_, ec);
}

std::map<std::string, std::string> current_env() {
  std::map<std::string, std::string> env;
  char* block = GetEnvironmentStringsA();
  // The block is a run of zero-terminated strings closed by an empty one, so each step skips a
  // string and its zero.
  for (const char* e = block; *e != '\0'; e += std::strlen(e) + 1) {
    // Searching from the second character makes the name "=C:" and the value "C:\dir".
    const char* eq = std::strchr(e + 1, '=');  // "=C:=C:\dir" keeps its first '='
    if (eq != nullptr) env[std::string(e, eq)] = std::string(eq + 1);
  }
  FreeEnvironmentStringsA(block);
  return env;
}

namespace {

void make_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) throw std::runtime_error("CreatePipe failed");
  // Both ends were created inheritable, so the parent's end is taken out again. A child that
  // inherited the write end of its own input would never see that input end.
  SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
}

void drain(HANDLE pipe, std::string* out, const std::function<void(std::string_view)>* on_output) {
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) {
    out->append(buf, got);
    if (*on_output) (*on_output)(std::string_view(buf, got));
  }
}

}  // namespace

RunResult run(const std::string& program, const std::string& arg0, const std::vector<std::string>& args,
              const RunOptions& options) {
  std::string command = platform::quoted_argument(arg0);
  for (const std::string& arg : args) command += " " + platform::quoted_argument(arg);
  std::string env_block;
  if (options.env) {
    for (const auto& [name, value] : *options.env) env_block += name + "=" + value + '\0';
    env_block += '\0';
  }
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  make_pipe(in_read, in_write, true);
  make_pipe(out_read, out_write, false);
  make_pipe(err_read, err_write, false);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      options.env ? env_block.data() : nullptr,
                                      options.cwd.empty() ? nullptr : options.cwd.c_str(), &si, &pi);
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  RunResult result;
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    result.status = 127;
    return result;
  }
  std::thread out_thread(drain, out_read, &result.out, &options.on_output);
  std::thread err_thread(drain, err_read, &result.err, &options.on_output);
  DWORD written = 0;
  if (!options.input.empty())
    WriteFile(in_write, options.input.data(), static_cast<DWORD>(options.input.size()), &written, nullptr);
  CloseHandle(in_write);
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 137);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  out_thread.join();
  err_thread.join();
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  result.status = static_cast<int>(status);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

}  // namespace testing_support
