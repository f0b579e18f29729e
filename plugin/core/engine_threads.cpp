#include "plugin/core/engine_threads.h"

#include <system_error>

namespace plugin {

namespace {

// A parallel region's body that does nothing but is not nothing to the runtime.
void joinTheTeam(void*) {}

}  // namespace

EngineThreads::EngineThreads(win::ModuleHandle engine) : teams_(win::openMpTeamsOf(engine)) {
  if (!teams_) return;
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

// The runtime counts the first thread, and a team's threads but its first,
// while they wait for the team's next region: with this team of
// processors + 1 it counts more threads than processors whatever the
// worker's teams are (their threads come and go as the engine's regions
// ask for more or fewer of them). They wait asleep, in the runtime, until
// this thread ends.
void EngineThreads::keepTeamAsleep() {
  // A new thread's team size is the runtime's own, as the worker's is: with
  // teams of one thread no thread ever waits idle.
  if (teams_.teamSize() > 1) teams_.runTeam(&joinTheTeam, nullptr, unsigned(teams_.processors() + 1), 0);
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return done_; });
}

}  // namespace plugin
