/*
 * Formats the log records and appends each one under the shared lock, opening the log anew for
 * every record. The public calls test bit 0 without the lock, so a record begun just as the mask
 * is cleared may still be written. Running out of memory while building a record gives 0 instead
 * of an exception.
 */
#include <cstdio>
#include <new>
#include <string>

#include "engine_common/trace/trace.h"
#include "engine_common/trace/trace_state.h"

namespace kl {
namespace {

using tracedetail::state;
using tracedetail::TraceFile;

const char* orNull(const char* s) { return s ? s : "(null)"; }

// Appends "<<<<N: " + body as one write, N being the counter, which advances
// only when the whole record went out. The caller holds the lock.
bool appendRecordLocked(const std::string& body) {
  auto& s = state();
  TraceFile log(s.logPath, TraceFile::Mode::Append);
  if (!log.isOpen()) return false;
  const std::string record = "<<<<" + std::to_string(s.counter) + ": " + body;
  log.write(record.data(), record.size());
  // finish() is what reports a failed write or close. The counter then stays where it is, so the
  // next record reuses the same number.
  if (!log.finish()) return false;
  ++s.counter;
  return true;
}

int32_t traceRecord(const std::string& body) {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return appendRecordLocked(body) ? 1 : 0;
}

std::string textBody(const char* message, const char* text) {
  return std::string(orNull(message)) + "\n -- " + orNull(text) + " \n>>>>\n";
}

std::string valueBody(const char* message, const std::string& value) {
  return std::string(orNull(message)) + " " + value + " \n>>>>\n";
}

bool logging() { return (state().mask.load(std::memory_order_relaxed) & kTraceLog) != 0; }

}  // namespace

int32_t setTrace(int32_t mask, const char* dir) {
  try {
    auto& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.mask.store(mask, std::memory_order_relaxed);
    // A null dir keeps the current folder. logPath is rebuilt either way, so startTrace resets it
    // to that folder.
    if (dir) s.dir = dir;
    s.logPath = s.dir + "/kltrace_log.txt";
    if ((mask & kTraceLog) == 0) return 0;
    // The result of the first record is ignored; only the mask record decides the return value.
    appendRecordLocked(textBody("setTrace - traceFile: ", s.logPath.c_str()));
    return appendRecordLocked(valueBody("setTrace - traceMask: ", std::to_string(mask))) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t traceString(const char* message, const char* text) {
  if (!logging()) return 0;
  try {
    return traceRecord(textBody(message, text));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t traceInt(const char* message, int32_t value) {
  if (!logging()) return 0;
  try {
    return traceRecord(valueBody(message, std::to_string(value)));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t traceHex(const char* message, int32_t value) {
  if (!logging()) return 0;
  try {
    char hex[9];
    // Nine bytes hold the eight hex digits of any 32-bit value plus the terminator; for example,
    // -1 gives ffffffff.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return traceRecord(valueBody(message, hex));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t getTraceMask() { return state().mask.load(std::memory_order_relaxed); }

void startTrace() { setTrace(0, nullptr); }

}  // namespace kl
