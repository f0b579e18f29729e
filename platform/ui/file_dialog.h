// The open-file dialog and the folder chooser, as modal Qt dialogs owned by
// the layer's active window. Both are Qt's own widgets (never the desktop's
// native dialogs), so a script step can answer them: "file PATH" picks PATH
// and accepts, "file" alone cancels (automation.h).
#pragma once

#include <optional>
#include <string>

namespace ui {

class Dialog;

// filter in the "Description (*.ext)|*.ext||" form of the system's file
// dialogs: pairs of a shown text and a pattern list, ';'-separated, ended
// by an empty pair. The chosen file's path, nothing when cancelled.
std::optional<std::string> openFileDialog(const std::string& title, const std::string& filter,
                                          Dialog* owner = nullptr);

// A chosen existing folder's path, nothing when cancelled.
std::optional<std::string> chooseFolder(const std::string& title, Dialog* owner = nullptr);

// The Qt name filters of a "Text (*.a)|*.a||" filter ("Text (*.a)").
std::string qtNameFilters(const std::string& filter);

}  // namespace ui
