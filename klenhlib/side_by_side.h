// Independent pieces of one stage (the layers of a tile, the channels of a
// layer) run side by side. On a thread of a task pool they become tasks of
// the pool's team, which any of its threads takes up when it has nothing
// else to do: a tile still running when the others are done gets the
// threads they leave. Elsewhere they run as a parallel loop of their own.
// Either way each piece sees only its own data, so the result is the same.
#pragma once

#include <functional>

namespace kl {

// Runs piece(0) .. piece(n - 1) and raises the failure of the lowest index
// that failed, on the calling thread, after all have ended. Outside a task
// pool the loop's team has `threads` threads (0: the OpenMP default).
void sideBySide(int n, int threads, const std::function<void(int)>& piece);

// Whether the calling thread works for a task pool at the current nesting
// level (its pieces go to the pool as tasks).
bool inTaskPool();

// Marks the calling thread as one of a task pool's team for the lifetime of
// the object: it is to be made at the top of the team's parallel region, on
// every thread of it.
class TaskPoolMember {
 public:
  TaskPoolMember();
  ~TaskPoolMember();
  TaskPoolMember(const TaskPoolMember&) = delete;
  TaskPoolMember& operator=(const TaskPoolMember&) = delete;

 private:
  int saved_;
};

}  // namespace kl
