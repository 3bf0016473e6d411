// file_watch_windows.cpp - the file watch through a change notification on
// the file's directory. Windows does not say which file a notification is
// about, nor whether it was closed: one counts when the file's last write
// time or size has moved since the last change seen.
#include "platform/file_watch.h"

#include "platform/path.h"
#include "platform/windows/long_path.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

// How long the notifications of one save may be apart, in milliseconds.
constexpr DWORD kSettleMs = 100;
constexpr DWORD kNotify = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

struct Stamp {
  bool present = false;
  FILETIME written{};
  DWORD size_high = 0;
  DWORD size_low = 0;
  bool operator==(const Stamp& o) const {
    return present == o.present && written.dwLowDateTime == o.written.dwLowDateTime &&
           written.dwHighDateTime == o.written.dwHighDateTime && size_high == o.size_high && size_low == o.size_low;
  }
};

Stamp stamp_of(const std::string& path) {
  Stamp s;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) return s;
  s.present = true;
  s.written = data.ftLastWriteTime;
  s.size_high = data.nFileSizeHigh;
  s.size_low = data.nFileSizeLow;
  return s;
}

class ChangeWatch final : public FileWatch {
 public:
  ChangeWatch(HANDLE change, std::string path) : change_(change), path_(std::move(path)), last_(stamp_of(path_)) {}
  ~ChangeWatch() override { FindCloseChangeNotification(change_); }
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  bool wait_for_change() override {
    for (;;) {
      if (WaitForSingleObject(change_, INFINITE) != WAIT_OBJECT_0) return false;
      // The rest of the save: notifications that follow within kSettleMs.
      if (!take_notifications(kSettleMs)) return false;
      if (stamp_moved()) return true;
    }
  }

  bool changed() override {
    if (WaitForSingleObject(change_, 0) != WAIT_OBJECT_0) return false;
    return take_notifications(0) && stamp_moved();
  }

  // A change notification is a HANDLE, which no descriptor poll takes.
  int wait_handle() const override { return -1; }

 private:
  // Re-arms the notification after one has come, again for each that
  // follows within `settle_ms`. False when the notification failed.
  bool take_notifications(DWORD settle_ms) {
    do {
      if (!FindNextChangeNotification(change_)) return false;
    } while (WaitForSingleObject(change_, settle_ms) == WAIT_OBJECT_0);
    return true;
  }

  bool stamp_moved() {
    const Stamp now = stamp_of(path_);
    if (now == last_) return false;
    last_ = now;
    return true;
  }

  HANDLE change_;
  std::string path_;
  Stamp last_;
};

}  // namespace

std::unique_ptr<FileWatch> FileWatch::open(std::string_view dos_path, std::string& error) {
  const std::string path = resolve(dos_path);
  const std::string dir = host_dir(path);
  const HANDLE change = FindFirstChangeNotificationW(wide_path(dir).c_str(), FALSE, kNotify);
  if (change == INVALID_HANDLE_VALUE) {
    error = "the directory cannot be watched (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  return std::make_unique<ChangeWatch>(change, path);
}

}  // namespace platform
