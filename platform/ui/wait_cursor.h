// The busy cursor while something slow runs on the window thread.
#pragma once

namespace ui {

// Shows the wait cursor for the lifetime of the object (nothing without an
// application object); nests.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool set_ = false;
};

}  // namespace ui
