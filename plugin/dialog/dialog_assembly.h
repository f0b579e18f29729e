// The parts of the main dialog that this build has (dialog_parts.h), made
// over the dialog's face.
#pragma once

#include "plugin/dialog/dialog_parts.h"

namespace plugin {

class DialogFace;

void makeDialogParts(DialogFace& dialog, DialogParts& parts);

}  // namespace plugin
