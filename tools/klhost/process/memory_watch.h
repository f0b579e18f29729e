// Whether memory ran out anywhere in the process while a watch lived: the
// watch installs a new-handler, which operator new and the engine's image
// and heap allocators call when no memory can be had. It notes that and
// lets the allocation fail as it would have without it.
#pragma once

#include <new>

namespace klhost {

class MemoryWatch {
 public:
  MemoryWatch();
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  // Since the watch began or was last restarted.
  bool ranOut() const;
  // A new step of the run: a failure an earlier step recovered from is not
  // this step's.
  void restart();

 private:
  std::new_handler saved_;
};

}  // namespace klhost
