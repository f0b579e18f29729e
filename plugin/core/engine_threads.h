// The engine's OpenMP teams on a thread other than the dialog's (the
// preview's worker), so that while it renders the dialog's thread finds a
// processor soon, to copy the next tile's input, paint and answer: the
// worker's idle threads sleep soon rather than keep processors busy while
// they wait for their next piece of work.
//
// GCC's runtime (unless told otherwise by its environment) spins an idle
// thread for milliseconds before it sleeps, except while it manages more
// threads than there are processors: then it spins a hundred turns. While
// an EngineThreads lives, a thread of its own keeps a team of the runtime
// asleep, one thread larger than the processors, so the runtime always
// counts more threads than processors (as it did when the dialog's thread
// rendered too, and had a team of its own).
//
// The worker's teams are those of the thread that made the EngineThreads
// (the host's, which calls the plug-in): the runtime's size unless the host
// held its own teams smaller, as klhost does under an address-space limit,
// where the runtime's full teams on the worker would fail to start. One
// thread fewer than the runtime's left the dialog no faster and made the
// settled picture later on every look. A team held below the runtime's
// size leaves processors to the dialog's thread, and the sleeping team is
// not started then: its threads would take the address space the limit has
// not got.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/module.h"

namespace plugin {

class EngineThreads {
 public:
  // For the runtime that `engine` uses; nothing at all when it uses none
  // or another than GCC's. When the sleeping team's thread cannot start,
  // the worker's idle threads spin as the runtime has them.
  explicit EngineThreads(win::ModuleHandle engine);
  // The sleeping team released.
  ~EngineThreads();
  // Gives the calling thread (the worker's) the team size of the thread
  // that made this.
  void holdTeamsOnThisThread() const;
  // Gives the system back what the teams' threads freed and their heaps
  // still hold. Each thread of a team allocates from a heap of its own,
  // which keeps the pages of what it freed for that thread's next
  // allocation; a render's pieces fall to the threads unevenly, so on
  // eight threads, once the first view's tiles at 100 % had come, the heaps
  // held 25 MB of freed pages beside the tiles themselves, of little use to
  // the next render, whose pieces fall to the threads anew.
  // Called on the worker after each render: 12 ms at the median on a
  // 6000 x 4000 photo at 16 bits, beside a tile's render of a few hundred.
  static void returnFreedMemory();
  EngineThreads(const EngineThreads&) = delete;
  EngineThreads& operator=(const EngineThreads&) = delete;

 private:
  void keepTeamAsleep();

  win::OpenMpTeams teams_;
  int heldTeam_ = 0;  // the making thread's team size; 0 without a runtime
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  std::thread sleeper_;
};

}  // namespace plugin
