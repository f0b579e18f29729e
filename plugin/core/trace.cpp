/*
 * Every public trace call goes through record. record checks for KLTRACE, resolves the file path,
 * and opens the file in "w" mode for a session start (which truncates it) or "a+" for the other
 * records. It then writes one formatted line and closes the file. A missing variable, an unnamed
 * folder or a failed open silently drops the record.
 */
#include "plugin/core/trace.h"

#include <cstdio>

#include "platform/win/env.h"
#include "platform/win/folders.h"

namespace plugin {

namespace {

template <class... A>
void record(const char* mode, const char* format, A... args) {
  if (!win::hasEnv("KLTRACE")) return;
  std::string path = traceFilePath();
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return;
  std::fprintf(f, format, args...);
  std::fclose(f);
}

// A null message or text prints as nothing instead of reaching printf.
const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

std::string traceFilePath() {
  std::string docs = win::documentsFolder();
  return docs.empty() ? std::string() : docs + "/kltrace.txt";
}

void traceStartSession(const char* text) { record("w", "%s new session\n", orEmpty(text)); }

void traceWriteInt(const char* message, long long value) { record("a+", "%s - %lld\n", orEmpty(message), value); }

void traceWriteString(const char* message, const char* text) {
  record("a+", "%s - %s\n", orEmpty(message), orEmpty(text));
}

void traceWritePointer(const char* message, const void* pointer) {
  record("a+", "%s - %p\n", orEmpty(message), pointer);
}

void traceWriteDouble(const char* message, double value) { record("a+", "%s - %e\n", orEmpty(message), value); }

}  // namespace plugin
