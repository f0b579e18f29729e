// Pictures drawn one row at a time. Qt's raster painting splits a drawing
// of an image over many rows (from about a hundred on) into pieces for its
// global thread pool, starting threads as it needs them, and waits for every
// piece; a piece handed to a thread that then fails to start (the process at
// its address-space or thread limit, as when the engine's threads have taken
// the rest) never runs, and the wait never ends. A drawing clipped to one
// row is done on the calling thread, and clipping changes no pixel of what
// is drawn.
#pragma once

#include <functional>

class QPainter;
class QRect;

namespace ui::detail {

// Runs `draw` once for each row of `target` (logical coordinates), clipped
// to that row within the painter's clip, and leaves the painter as it was.
void drawRowByRow(QPainter& painter, const QRect& target, const std::function<void()>& draw);

}  // namespace ui::detail
