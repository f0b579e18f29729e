// Qt's global thread pool with all its threads started once and kept. Qt's
// raster painting splits large image draws and conversions into segments for
// that pool and waits for every one; a segment handed to a thread that then
// fails to start (the process at its address-space or thread limit, say while
// the engine's threads take what is left) never runs, and the wait never
// ends. With every thread the pool may have running from the start and none
// expiring, the pool never makes a thread again: a task goes to an idle
// thread or waits in the queue for a busy one. (Nothing here changes the
// pool's thread count afterwards; doing so would bring thread creation back.)
#pragma once

namespace ui::detail {

// Starts the pool's maxThreadCount threads and keeps them for the process's
// life. Throws UiError when they cannot all start; the pool is not to be
// trusted then, and later calls throw the same at once.
void keepPoolThreads();

}  // namespace ui::detail
