// A control's text read as a number the way the data exchange reads it:
// the whole text, blanks around it allowed.
#pragma once

#include <string>

namespace ui {

// False for an empty text, trailing characters or a number out of range.
bool readReal(const std::string& text, double& out);
bool readInteger(const std::string& text, int& out);

}  // namespace ui
