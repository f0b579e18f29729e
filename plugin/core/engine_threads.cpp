#include "plugin/core/engine_threads.h"

#include <algorithm>
#include <system_error>

namespace plugin {

namespace {

// A parallel region's body that does nothing but is not nothing to the runtime.
void joinTheTeam(void*) {}

}  // namespace

int teamSizeBesideTheDialog(int processors, int teamSize) { return std::max(1, std::min(teamSize, processors - 1)); }

EngineThreads::EngineThreads(win::ModuleHandle engine) : teams_(win::openMpTeamsOf(engine)) {
  if (!teams_ || !teams_.runTeam) return;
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

void EngineThreads::leaveTheDialogAProcessor() const {
  if (teams_) teams_.setTeamSize(teamSizeBesideTheDialog(teams_.processors(), teams_.teamSize()));
}

// The runtime counts the first thread, and a team's threads but its first:
// with the worker's team of `beside` threads it counts 1 + (beside - 1) +
// (n - 1) with this team of n, more than the processors for n = processors
// - beside + 2. Its threads wait for their next region asleep, in the
// runtime, until this thread ends.
void EngineThreads::keepTeamAsleep() {
  // A new thread's team size is the runtime's own, as the worker's is before it is set.
  const int processors = teams_.processors();
  const int beside = teamSizeBesideTheDialog(processors, teams_.teamSize());
  if (beside > 1) teams_.runTeam(&joinTheTeam, nullptr, unsigned(processors - beside + 2), 0);
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return done_; });
}

}  // namespace plugin
