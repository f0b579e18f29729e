/*
 * Repeats a drawing once per pixel row, each time clipped to that row, so the whole drawing
 * happens on the calling thread.
 */
#include "platform/ui/row_drawing.h"

#include <QPainter>
#include <QRect>

namespace ui::detail {

void drawRowByRow(QPainter& painter, const QRect& target, const std::function<void()>& draw) {
  QRect rows = target;
  // Rows outside the painter's current clip are never visited; the aligned rectangle rounds that
  // clip outward.
  if (painter.hasClipping()) rows &= painter.clipBoundingRect().toAlignedRect();
  for (int y = rows.top(); y <= rows.bottom(); ++y) {
    painter.save();
    painter.setClipRect(QRect(rows.left(), y, rows.width(), 1), Qt::IntersectClip);
    draw();
    painter.restore();
  }
}

}  // namespace ui::detail
