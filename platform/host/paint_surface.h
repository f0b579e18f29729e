// What a paint context offers to code that draws without the window
// framework's headers (the photo host's display procedure): interleaved
// 8-bit RGB rows drawn unscaled. The host receives it as the opaque
// platform context of a display call; the window layer's paint context
// (ui::PaintContext) is one.
#pragma once

#include <cstdint>

namespace host {

class PaintSurface {
 public:
  // Rows top-down, rowBytes apart, drawn at (x, y) of the surface.
  virtual void drawRgb(int x, int y, int width, int height, const uint8_t* pixels, int64_t rowBytes) = 0;

 protected:
  ~PaintSurface() = default;
};

}  // namespace host
