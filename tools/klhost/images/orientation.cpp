#include "tools/klhost/images/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace klhost {

namespace {

// Shown pixels are written in tiles of this many on a side, so the stored
// pixels a quarter turn reads down their columns stay in the cache.
constexpr int32_t kTile = 32;

// Where a shown pixel (x, y) comes from in the stored picture:
// (x0 + x * dxX + y * dxY, y0 + x * dyX + y * dyY).
struct Walk {
  int32_t x0 = 0, y0 = 0, dxX = 1, dxY = 0, dyX = 0, dyY = 1;
};

Walk walkOf(int orientation, int32_t w, int32_t h) {
  switch (orientation) {
    case 2: return {w - 1, 0, -1, 0, 0, 1};           // mirrored left to right
    case 3: return {w - 1, h - 1, -1, 0, 0, -1};      // turned half round
    case 4: return {0, h - 1, 1, 0, 0, -1};           // mirrored top to bottom
    case 5: return {0, 0, 0, 1, 1, 0};                // mirrored about the diagonal
    case 6: return {0, h - 1, 0, 1, -1, 0};           // to be turned a quarter clockwise
    case 7: return {w - 1, h - 1, 0, -1, -1, 0};      // mirrored about the other diagonal
    case 8: return {w - 1, 0, 0, -1, 1, 0};           // to be turned a quarter anticlockwise
    default: return {};
  }
}

// Pixels of `Bytes` bytes each (3, 4, 6 or 8), copied tile by tile.
template <size_t Bytes>
void copyShown(const uint8_t* from, uint8_t* to, int32_t w, int32_t outW, int32_t outH, const Walk& k) {
  for (int32_t ty = 0; ty < outH; ty += kTile)
    for (int32_t tx = 0; tx < outW; tx += kTile)
      for (int32_t y = ty; y < std::min(ty + kTile, outH); ++y) {
        uint8_t* row = to + (size_t(y) * size_t(outW) + size_t(tx)) * Bytes;
        for (int32_t x = tx; x < std::min(tx + kTile, outW); ++x, row += Bytes) {
          const int32_t sx = k.x0 + x * k.dxX + y * k.dxY, sy = k.y0 + x * k.dyX + y * k.dyY;
          std::memcpy(row, from + (size_t(sy) * size_t(w) + size_t(sx)) * Bytes, Bytes);
        }
      }
}

}  // namespace

void makeUpright(FileImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const bool swap = orientationSwapsSides(orientation);
  const int32_t w = image.width, h = image.height;  // the stored picture's sides
  const int32_t outW = swap ? h : w, outH = swap ? w : h;
  host::PixelBytes upright(image.data.size());
  const Walk k = walkOf(orientation, w, h);
  const uint8_t* from = image.data.data();
  switch (size_t(image.channels) * image.sampleBytes()) {
    case 3: copyShown<3>(from, upright.data(), w, outW, outH, k); break;
    case 4: copyShown<4>(from, upright.data(), w, outW, outH, k); break;
    case 6: copyShown<6>(from, upright.data(), w, outW, outH, k); break;
    default: copyShown<8>(from, upright.data(), w, outW, outH, k); break;
  }
  image.data.swap(upright);
  image.width = outW;
  image.height = outH;
  // The pixels' spacing across and down turns with them.
  if (swap) std::swap(image.metadata.resolution.x, image.metadata.resolution.y);
}

}  // namespace klhost
