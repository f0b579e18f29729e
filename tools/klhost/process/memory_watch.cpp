/*
 * A new-handler records in a process-wide flag that an allocation failed, then lets it fail.
 */
#include "tools/klhost/process/memory_watch.h"

#include <atomic>

namespace klhost {

namespace {

std::atomic<bool> gRanOut{false};

void noteNoMemory() {
  gRanOut = true;
  // Throwing makes the allocation that called the handler fail.
  throw std::bad_alloc();
}

}  // namespace

MemoryWatch::MemoryWatch() : saved_(std::set_new_handler(&noteNoMemory)) { gRanOut = false; }

MemoryWatch::~MemoryWatch() { std::set_new_handler(saved_); }

bool MemoryWatch::ranOut() const { return gRanOut; }

void MemoryWatch::restart() { gRanOut = false; }

}  // namespace klhost
