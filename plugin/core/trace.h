// The plug-in's trace: one text line per record, appended to kltrace.txt in
// the user's Documents folder, and only while the environment variable
// KLTRACE exists (its value does not matter). The file is opened and closed
// for every record, so nothing is buffered; without KLTRACE a record costs
// one environment lookup.
#pragma once

#include <string>

namespace plugin {

// Truncates the file and writes "<text> new session".
void traceStartSession(const char* text);
void traceWriteInt(const char* message, long long value);  // "<message> - <value>"
void traceWriteString(const char* message, const char* text);
void traceWritePointer(const char* message, const void* pointer);
void traceWriteDouble(const char* message, double value);  // "%e"

// Where the trace goes (empty when the Documents folder cannot be named).
std::string traceFilePath();

}  // namespace plugin
