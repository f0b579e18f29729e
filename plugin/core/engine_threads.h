// How many threads the engine's parallel work gets on a thread other than
// the dialog's: one processor fewer than its OpenMP runtime has, so that
// while the preview's worker renders, the dialog's thread always finds a
// processor free (to copy the next tile's input, to paint, to answer the
// user) rather than one taken by the engine's threads, busy or waiting
// for their next piece of work.
#pragma once

#include "platform/win/module.h"

namespace plugin {

// The team size for `processors` processors when the runtime would start
// teams of `teamSize` threads: one processor left free, at least one thread.
int teamSizeBesideTheDialog(int processors, int teamSize);

// Sets teamSizeBesideTheDialog for the teams the calling thread starts in
// the runtime that `engine` uses (only for that thread; nothing when the
// engine uses no OpenMP runtime). The engine's pictures are the same
// whatever the number of threads.
void leaveTheDialogAProcessor(win::ModuleHandle engine);

}  // namespace plugin
