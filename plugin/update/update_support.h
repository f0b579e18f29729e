// What the update check takes from the system besides HTTP: the plug-in
// module's file version, default values of the settings store read as the
// registry's, and the registered web browser that opens a link when the
// desktop's opener cannot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plugin {

// The version words of a module's version resource (major << 16 | minor,
// revision << 16 | build). modulePath empty: the plug-in's own file. False
// when the file has no version resource.
bool GetModuleFileVersion(uint32_t& mostSignificant, uint32_t& leastSignificant, const std::string& modulePath = {});

// Roots of the registry; the classes root is the machine-wide store's
// "SOFTWARE\Classes", as the registry merges it.
enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };
constexpr int kRegistryKeyMissing = 2;  // the registry's "file not found"

// The key's default value into out (empty when it has none): 0, or
// kRegistryKeyMissing (out untouched) when the key cannot be opened. At
// most 259 bytes are read, as 260 with the terminator.
int ReadRegistryDefault(RegistryRoot root, const std::string& subKey, std::string& out);

// The program and arguments of a registered browser command line for a link:
// the line is cut where its placeholder "%1" (quoted or not) begins, split
// into words (double quotes group blanks, nothing else is special), and the
// link follows as one argument of its own. Empty when the line names no
// program or the line and link would not fit in 512 bytes.
std::vector<std::string> browserArguments(const std::string& commandLine, const std::string& link);

}  // namespace plugin
