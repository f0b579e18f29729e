// The engine's OpenMP teams on a thread other than the dialog's (the
// preview's worker), so that while it renders the dialog's thread always
// finds a processor free, to copy the next tile's input, paint and answer:
//
// - the worker's teams get one processor fewer than the runtime has;
// - their idle threads sleep soon rather than keep processors busy while
//   they wait for their next piece of work. GCC's runtime (unless told
//   otherwise by its environment) spins an idle thread for milliseconds
//   before it sleeps, except while it manages more threads than there are
//   processors: then it spins a hundred turns. While an EngineThreads
//   lives, a thread of its own keeps a team of the runtime asleep, one
//   thread larger than the processors, so the runtime always counts more
//   threads than processors (as it did when the dialog's thread rendered
//   too, and had a team of its own).
//
// The engine's pictures are the same whatever the number of its threads.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/module.h"

namespace plugin {

// The team size beside the dialog on `processors` processors when the
// runtime would start teams of `teamSize` threads: one processor left
// free, at least one thread.
int teamSizeBesideTheDialog(int processors, int teamSize);

class EngineThreads {
 public:
  // For the runtime that `engine` uses; nothing at all when it uses none.
  // When the sleeping team's thread cannot start, the worker's idle
  // threads spin as the runtime has them.
  explicit EngineThreads(win::ModuleHandle engine);
  // The sleeping team released.
  ~EngineThreads();
  EngineThreads(const EngineThreads&) = delete;
  EngineThreads& operator=(const EngineThreads&) = delete;

  // The teams the calling thread starts get teamSizeBesideTheDialog
  // threads (that thread's alone; applied again, it stays).
  void leaveTheDialogAProcessor() const;

 private:
  void keepTeamAsleep();

  win::OpenMpTeams teams_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  std::thread sleeper_;
};

}  // namespace plugin
