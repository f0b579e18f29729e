// The plug-in's message boxes while it filters. Without a window the
// plug-in prints a box's text on a line of its own; klhost takes them
// instead (it exports the function the plug-in's boxes look for), so that
// a failure is said on one line with the box's text in it. Outside a
// filter, and for boxes klhost does not end up saying, they are printed
// as the plug-in prints them.
#pragma once

#include <string>
#include <vector>

namespace klhost {

// Holds the boxes from its start to its end; prints those not taken.
class PluginBoxesHeld {
 public:
  PluginBoxesHeld();
  ~PluginBoxesHeld();
  PluginBoxesHeld(const PluginBoxesHeld&) = delete;
  PluginBoxesHeld& operator=(const PluginBoxesHeld&) = delete;
  // The texts held so far, as " (plug-in: TEXT; TEXT)", and no longer printed;
  // empty when there are none.
  std::string take();
};

}  // namespace klhost
