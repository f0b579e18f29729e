#include "tools/klhost/orientation.h"

#include <cstring>
#include <utility>

namespace klhost {

void makeUpright(FileImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const bool swap = orientationSwapsSides(orientation);
  const int32_t w = image.width, h = image.height;  // the stored picture's sides
  const int32_t outW = swap ? h : w, outH = swap ? w : h;
  const size_t pixelBytes = size_t(image.channels) * image.sampleBytes();
  host::PixelBytes upright(image.data.size());
  // For each shown pixel (x, y): the stored pixel it comes from is
  // (x0 + x * dxX + y * dxY, y0 + x * dyX + y * dyY).
  int32_t x0 = 0, y0 = 0, dxX = 1, dxY = 0, dyX = 0, dyY = 1;
  switch (orientation) {
    case 2: x0 = w - 1, dxX = -1; break;                                  // mirrored left to right
    case 3: x0 = w - 1, y0 = h - 1, dxX = -1, dyY = -1; break;            // turned half round
    case 4: y0 = h - 1, dyY = -1; break;                                  // mirrored top to bottom
    case 5: dxX = 0, dxY = 1, dyX = 1, dyY = 0; break;                    // mirrored about the diagonal
    case 6: y0 = h - 1, dxX = 0, dxY = 1, dyX = -1, dyY = 0; break;       // to be turned a quarter clockwise
    case 7: x0 = w - 1, y0 = h - 1, dxX = 0, dxY = -1, dyX = -1, dyY = 0; break;  // the other diagonal
    case 8: x0 = w - 1, dxX = 0, dxY = -1, dyX = 1, dyY = 0; break;      // to be turned a quarter anticlockwise
  }
  uint8_t* to = upright.data();
  const uint8_t* from = image.data.data();
  for (int32_t y = 0; y < outH; ++y)
    for (int32_t x = 0; x < outW; ++x, to += pixelBytes) {
      const int32_t sx = x0 + x * dxX + y * dxY, sy = y0 + x * dyX + y * dyY;
      std::memcpy(to, from + (size_t(sy) * size_t(w) + size_t(sx)) * pixelBytes, pixelBytes);
    }
  image.data.swap(upright);
  image.width = outW;
  image.height = outH;
  // The pixels' spacing across and down turns with them.
  if (swap) std::swap(image.metadata.resolution.x, image.metadata.resolution.y);
}

}  // namespace klhost
