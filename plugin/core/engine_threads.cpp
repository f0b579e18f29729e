#include "plugin/core/engine_threads.h"

#include <algorithm>

namespace plugin {

int teamSizeBesideTheDialog(int processors, int teamSize) { return std::max(1, std::min(teamSize, processors - 1)); }

void leaveTheDialogAProcessor(win::ModuleHandle engine) {
  const win::OpenMpTeams teams = win::openMpTeamsOf(engine);
  if (!teams) return;
  // Applied again on each call, it stays: the thread's own size is the
  // smaller of the two already.
  teams.setTeamSize(teamSizeBesideTheDialog(teams.processors(), teams.teamSize()));
}

}  // namespace plugin
