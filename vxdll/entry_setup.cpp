#include "vxdll/entry_setup.h"

#include <cstdint>
#include <limits>

#include "vxdll/pixel_formats.h"
#include "vxdll/trunc_int.h"

namespace kl {
namespace {

// First byte and one past the last byte that `height` rows of `rowBytes`
// bytes `stride` apart occupy; false when that range leaves the address space.
bool byteRange(const void* base, int64_t stride, int64_t rowBytes, int64_t height, uintptr_t& first,
               uintptr_t& end) {
  first = reinterpret_cast<uintptr_t>(base);
  const uint64_t span = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height - 1) + static_cast<uint64_t>(rowBytes);
  if (span > std::numeric_limits<uintptr_t>::max() - first) return false;
  end = first + static_cast<uintptr_t>(span);
  return true;
}

}  // namespace

klResult checkDescriptor(const klImageDesc* d) {
  if (!d) return KL_ERR_PARAMS;
  if (!d->inData || !d->outData || d->inRowBytes == 0 || d->outRowBytes == 0 || d->width <= 0 ||
      d->height <= 0 || d->scale < 1)
    return KL_ERR_PARAMS;
  if (!isTileFormat(d->format)) return KL_DONE;

  const int64_t rowBytes = static_cast<int64_t>(pixelFormatInfo(d->format)->pixelBytes()) * d->width;
  if (d->inRowBytes < rowBytes || d->outRowBytes < rowBytes) return KL_ERR_PARAMS;
  uintptr_t inFirst, inEnd, outFirst, outEnd;
  if (!byteRange(d->inData, d->inRowBytes, rowBytes, d->height, inFirst, inEnd) ||
      !byteRange(d->outData, d->outRowBytes, rowBytes, d->height, outFirst, outEnd))
    return KL_ERR_PARAMS;
  // The bands written to the output would overwrite input rows still to be read.
  if (inFirst < outEnd && outFirst < inEnd) return KL_ERR_PARAMS;
  return KL_DONE;
}

float overlapFraction(float p15) {
  double o = (1.2 * p15 + 20.0) / 1024.0 + 256.0;
  if (o != o) o = 0.4;
  if (o < 0.1) o = 0.1;
  if (o > 0.4) o = 0.4;
  return static_cast<float>(o);
}

void chooseTileSize(int32_t width, int32_t height, int32_t& tileWidth, int32_t& tileHeight) {
  klTileTarget(width, height, &tileWidth, &tileHeight);
}

}  // namespace kl
