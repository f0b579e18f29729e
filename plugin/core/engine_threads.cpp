#include "plugin/core/engine_threads.h"

#include <malloc.h>

#include <system_error>

namespace plugin {

namespace {

// A parallel region's body that does nothing but is not nothing to the runtime.
void joinTheTeam(void*) {}

}  // namespace

EngineThreads::EngineThreads(win::ModuleHandle engine) : teams_(win::openMpTeamsOf(engine)) {
  if (!teams_) return;
  heldTeam_ = teams_.teamSize();
  try {
    sleeper_ = std::thread([this] { keepTeamAsleep(); });
  } catch (const std::system_error&) {
  }
}

EngineThreads::~EngineThreads() {
  if (!sleeper_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  released_.notify_all();
  sleeper_.join();
}

void EngineThreads::holdTeamsOnThisThread() const {
  if (heldTeam_ > 0 && teams_.teamSize() != heldTeam_) teams_.setTeamSize(heldTeam_);
}

void EngineThreads::returnFreedMemory() { malloc_trim(0); }

// The runtime counts the first thread, and a team's threads but its first,
// while they wait for the team's next region: with this team of
// processors + 1 it counts more threads than processors whatever the
// worker's teams are (their threads come and go as the engine's regions
// ask for more or fewer of them). They wait asleep, in the runtime, until
// this thread ends.
void EngineThreads::keepTeamAsleep() {
  // A new thread's team size is the runtime's own: with teams of one thread
  // no thread ever waits idle, and with the worker's held smaller there are
  // processors to spare.
  const int own = teams_.teamSize();
  if (own > 1 && heldTeam_ >= own) teams_.runTeam(&joinTheTeam, nullptr, unsigned(teams_.processors() + 1), 0);
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return done_; });
}

}  // namespace plugin
