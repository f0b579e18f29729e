// The frame a window manager is going to draw around a top-level window
// that is not on the screen yet, and where the window's inside may lie so
// that its frame is on the screen too.
#pragma once

#include <QMargins>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/ui.h"

class QWidget;

namespace ui {

// What the window manager tells, on being asked, of the frame it would put
// around `window` (a top-level one, its native window made but not mapped),
// drawn as a maximised window's frame when `maximised`, in Qt's logical
// pixels as the window's geometry is: X11 window managers of the EWMH
// answer _NET_REQUEST_FRAME_EXTENTS so, in the screen's pixels. Nothing on other
// platforms, without such a window manager, for a window already mapped,
// or when no answer comes within a tenth of a second.
std::optional<QMargins> frameExtentsBeforeMapping(QWidget* window, bool maximised);

// The four numbers of _NET_FRAME_EXTENTS (left, right, top, bottom), in
// the screen's pixels, as margins in logical pixels at the screen's device
// pixel ratio, rounded as Qt rounds its own frameMargins(); nothing unless
// there are four, each at most `kMaxFrameExtent`, and the ratio is positive.
constexpr uint32_t kMaxFrameExtent = 4096;
std::optional<QMargins> marginsOfFrameExtents(const uint32_t* values, size_t count, double pixelRatio = 1.0);

// The areas less the frame on each side: where a window's inside lies for
// its frame to lie in the area.
std::vector<Rect> areasInsideFrame(std::vector<Rect> areas, const QMargins& frame);

}  // namespace ui
