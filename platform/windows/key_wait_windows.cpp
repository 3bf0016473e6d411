// key_wait_windows.cpp - KeyReader's wait for bytes on standard input when
// there is no console (the stream face): a pipe is looked at a few times a
// second until bytes are there, the timeout has passed or termination is
// asked for; a file or the NUL device is simply read.
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/syscalls.h"
#include "platform/windows/termination_event.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

constexpr DWORD kPipeLookMs = 10;

// What a look at a pipe found.
enum class PipeState { kBytes, kEnded, kTimedOut, kSignal };

PipeState wait_pipe(HANDLE pipe, int timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return PipeState::kEnded;
    if (available > 0) return PipeState::kBytes;
    if (timeout_ms >= 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(timeout_ms)) return PipeState::kTimedOut;
    if (WaitForSingleObject(termination_event(), kPipeLookMs) == WAIT_OBJECT_0) return PipeState::kSignal;
  }
}

}  // namespace

KeyReader::Fill KeyReader::fill(int timeout_ms) {
  if (ended_) return Fill::kEnded;
  if (termination_requested()) return Fill::kSignal;
  const HANDLE in = handle_of(fd_);
  if (GetFileType(in) == FILE_TYPE_PIPE) {
    switch (wait_pipe(in, timeout_ms)) {
      case PipeState::kBytes:
        break;
      case PipeState::kTimedOut:
        return Fill::kNothing;
      case PipeState::kSignal:
        return Fill::kSignal;
      case PipeState::kEnded:
        ended_ = true;
        return Fill::kEnded;
    }
  }
  char buf[256];
  DWORD got = 0;
  if (!syscalls().read_file(in, buf, sizeof buf, &got, nullptr) || got == 0) {
    ended_ = true;  // the end of the input, a closed pipe or another error
    return Fill::kEnded;
  }
  pending_.append(buf, got);
  return Fill::kGot;
}

}  // namespace platform
