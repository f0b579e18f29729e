// Environment variables of the process.
#pragma once

#include <optional>
#include <string>

namespace win {

std::optional<std::string> getEnv(const std::string& name);
bool hasEnv(const std::string& name);
// "NAME=VALUE" as the runtime's put-environment call takes it; false for a
// malformed assignment or when the environment refuses it.
bool putEnv(const std::string& assignment);

}  // namespace win
