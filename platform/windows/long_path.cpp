// long_path.cpp - the wide and long forms of host paths (long_path.h).
#include "platform/windows/long_path.h"

#include "platform/windows/win32.h"

namespace platform {

namespace {

// Past this length a full path is given in the long form: the shortest of
// the classic limits (a directory made must leave room for an 8.3 name).
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

std::wstring widened(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int len = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (len <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(len), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), len);
  return wide;
}

bool starts_with(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::wstring full_wide_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD len = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (len == 0) return {};
    if (len < full.size()) {
      full.resize(len);
      return full;
    }
    full.assign(len, L'\0');  // len counts the terminating NUL here
  }
}

std::wstring wide_path(std::string_view host_path) {
  std::wstring wide = widened(host_path);
  if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return wide;
  const std::wstring full = full_wide_path(wide);
  if (full.size() < kClassicLimit || starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) return wide;
  if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string narrow_name(std::wstring_view name) {
  if (name.empty()) return {};
  const int len =
      WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  if (len <= 0) return {};
  std::string narrow(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), narrow.data(), len, nullptr, nullptr);
  return narrow;
}

}  // namespace platform
