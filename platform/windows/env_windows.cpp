// env_windows.cpp - environment lookup by exact name. GetEnvironmentVariable
// and getenv ignore case on Windows, so the block of the environment is
// scanned for NAME=value with the name spelled exactly.
#include "platform/env.h"

#include <cstdlib>
#include <cstring>

#include "platform/windows/win32.h"

namespace platform {

std::optional<std::string> env_value(const char* name) {
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return std::nullopt;
  const std::size_t name_len = std::strlen(name);
  std::optional<std::string> value;
  // The block is NAME=value strings, each ending with a NUL, and one more
  // NUL at the end. Entries such as "=C:=C:\dir" begin with '='.
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    if (std::strncmp(entry, name, name_len) == 0 && entry[name_len] == '=') {
      value = std::string(entry + name_len + 1);
      break;
    }
  }
  FreeEnvironmentStringsA(block);
  return value;
}

void set_env_value(const char* name, const std::optional<std::string>& value) {
  // "NAME=" removes the variable.
  _putenv((std::string(name) + "=" + value.value_or("")).c_str());
}

}  // namespace platform
