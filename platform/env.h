// env.h - environment lookup by exact, case-sensitive name.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of the variable, empty values included; nullopt when absent.
std::optional<std::string> env_value(const char* name);

// Sets the variable for this process and the programs it starts; nullopt
// removes it.
void set_env_value(const char* name, const std::optional<std::string>& value);

}  // namespace platform
