// File access of the XML store: a file read whole (bounded in size) and a
// file replaced whole (through a temporary file beside it and a rename, so
// a reader never sees half of it and a failure leaves the old file).
#pragma once

#include <string>

namespace plugin {

enum class XmlFileRead { Ok, Missing, Failed };

// Missing only when nothing is at the path; Failed (with error set) when
// something is there that cannot be read as a regular file of at most
// maxSize bytes.
XmlFileRead XmlReadFile(const char* path, size_t maxSize, std::string& bytes, std::string& error);

// Replaces the file at path (following a symbolic link) with bytes, keeping
// the permissions of the file it replaces; refuses a file that exists and
// may not be written. false with error set when nothing was written.
bool XmlWriteFile(const char* path, const std::string& bytes, std::string& error);

}  // namespace plugin
