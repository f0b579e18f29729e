// Qt's global thread pool with its one thread started once and kept. Qt's
// raster painting (a tall frame, line or image is enough) splits its work
// into pieces for that pool, which starts threads as it needs them, and
// waits for every piece; a piece handed to a thread that then fails to
// start (the process at its address-space or thread limit, as when the
// engine's threads have taken the rest) never runs, and the wait never
// ends. With every thread the pool may have running from the start and
// none expiring, the pool never makes a thread again: a piece goes to an
// idle thread or waits in the queue for a busy one.
#pragma once

namespace ui::detail {

// Limits the pool to one thread, starts it and keeps it for the process's
// life. Throws UiError when it cannot start; the pool is not to be trusted
// then, and later calls throw the same at once.
void keepPoolThreads();

}  // namespace ui::detail
