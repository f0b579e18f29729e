// The caller's pixel formats (klPixelFormat) in one table, with the
// arithmetic between their samples and the engine's floats of about 0..1:
// a sample v is read as v * s + 0.49 * s in float (s = 1/256 for 8 bits,
// 1/32768 for 16 bits), and a float goes back to the sample range as f * 256
// or f * 32768, rounded or truncated into 0 .. the host's top (255, or 32768,
// the host's 16-bit white).
#pragma once

#include <cstdint>

#include "vxdll/include/klidravel20.h"

namespace kl {

constexpr uint16_t kHostWhite16 = 32768;

struct PixelFormatInfo {
  int32_t code = 0;         // the klPixelFormat
  int32_t samples = 0;      // samples a pixel
  int32_t first = 0;        // first colour sample (sample 0 of ARGB is neither read nor written)
  int32_t colours = 0;      // colour samples: 3, or 1 for grey
  int32_t sampleBytes = 1;  // 1, or 2 for 16-bit samples

  constexpr bool wide() const { return sampleBytes == 2; }
  constexpr int32_t pixelBytes() const { return samples * sampleBytes; }
  // Sample to float: v * readScale() + readOffset().
  constexpr float readScale() const { return wide() ? 1.0f / 32768.0f : 1.0f / 256.0f; }
  constexpr float readOffset() const { return 0.49f * readScale(); }
  // Float back to sample units, and the largest sample.
  constexpr float writeScale() const { return wide() ? 32768.0f : 256.0f; }
  constexpr float highest() const { return wide() ? static_cast<float>(kHostWhite16) : 255.0f; }
};

constexpr PixelFormatInfo kPixelFormats[] = {
    {KL_RGB8, 3, 0, 3, 1},   {KL_RGB16, 3, 0, 3, 2}, {KL_ARGB8, 4, 1, 3, 1},
    {KL_ARGB16, 4, 1, 3, 2}, {KL_GRAY8, 1, 0, 1, 1}, {KL_GRAY16, 1, 0, 1, 2},
};

// The table's entry for `code`; null for any other code.
constexpr const PixelFormatInfo* pixelFormatInfo(int32_t code) {
  for (const PixelFormatInfo& f : kPixelFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// The formats the block processor tiles: KL_RGB8 and KL_RGB16.
constexpr bool isTileFormat(int32_t code) { return code == KL_RGB8 || code == KL_RGB16; }

// Back to a sample of type S: round half to even into 0..hi (hi well below
// 2^23); NaN becomes 0. The same result as prim::saturateRound: adding and
// removing 2^23 rounds in the default rounding mode, without a call per
// sample.
template <class S>
inline S roundToSample(float v, float hi) {
  v = v > 0.0f ? v : 0.0f;  // NaN fails the comparison
  v = v < hi ? v : hi;
  const float r = (v + 8388608.0f) - 8388608.0f;
  return static_cast<S>(static_cast<int32_t>(r));
}

// Back to a sample of type S by truncation toward zero into 0..hi; NaN
// becomes 0.
template <class S>
inline S truncToSample(float v, float hi) {
  if (!(v > 0.0f)) return S(0);
  if (v >= hi) return static_cast<S>(hi);
  return static_cast<S>(v);
}

}  // namespace kl

// 2 for the formats of 16-bit samples, 1 for every other code.
constexpr int32_t bytesPerSample(int32_t format) {
  const kl::PixelFormatInfo* f = kl::pixelFormatInfo(format);
  return f && f->wide() ? 2 : 1;
}
