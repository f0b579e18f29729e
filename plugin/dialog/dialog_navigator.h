// CNavWnd, the navigator (static 1100): the whole filter area as a small
// unfiltered picture, made once at the dialog's start-up, with a red frame
// around the part the preview shows. Dragging in it pans the preview (the
// preview's mouse handling reads `scale`).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/controls.h"

namespace plugin {

class CNavWnd : public ui::Picture {
 public:
  double scale = 1.0;  // navigator pixels per image pixel

  // Requests the whole filter rectangle sampled to about the navigator's
  // size and keeps it as a bottom-up 24-bit picture. Raises
  // "nav dib memory alloc error" when the picture cannot be had. 1.
  int setup();
  // The picture scaled to fit and centred, and the frame of the rectangle
  // in force; nothing without a picture.
  void paint(ui::PaintContext& context);

  int pictureWidth() const { return width_; }
  int pictureHeight() const { return height_; }

 private:
  std::unique_ptr<uint8_t[]> pixels_;
  int width_ = 0, height_ = 0;
  int32_t stride_ = 0;
};

}  // namespace plugin
