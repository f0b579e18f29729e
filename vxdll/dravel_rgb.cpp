// The whole-buffer export. The tile pipeline's results never reach the
// caller's buffer before the last step: the tiled road sums them into float
// accumulators, the whole road keeps them in its planes, and both check the
// guard rows of what they are about to write from before writing.
#include "vxdll/dravel_rgb.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine_common/errors/klerror.h"
#include "klenhlib/maxtree_reuse.h"
#include "platform/prim/alloc.h"
#include "platform/prim/arith.h"
#include "platform/prim/copy.h"
#include "platform/prim/div.h"
#include "platform/prim/window.h"
#include "vxdll/compute_tiles.h"
#include "vxdll/entry_result.h"
#include "vxdll/entry_setup.h"
#include "vxdll/host_pixels.h"
#include "vxdll/pixel_formats.h"
#include "vxdll/tile_layers.h"
#include "vxdll/tile_params.h"

namespace {

// Progress runs on a 0..1000 scale: kProgressStart is reported before any work, and the tiled road
// spreads the remaining 900 over its tiles.
constexpr int32_t kProgressTotal = 1000;
constexpr int32_t kProgressStart = 100;
constexpr int32_t kTileTarget = 1280;
// Added to the Bartlett window so that tile samples where the window is zero still add some
// weight.
constexpr float kWindowFloor = 1e-6f;
// The weight sums start here rather than at zero, so the final division by weight never divides by
// zero.
constexpr float kWeightFloor = 1e-24f;

struct Buffer {
  unsigned char* pixels;
  int32_t format, rowBytes, width, height;
};

struct Host {
  klAllocProc allocProc;
  klFreeProc freeProc;
  klProgressProc progressProc;
  void* userData;
  // False when the caller asks to stop.
  bool progress(int64_t done) const {
    // A missing progressProc never cancels, values past kProgressTotal are clamped to it, and any
    // nonzero host return means go on.
    if (!progressProc) return true;
    return progressProc(static_cast<int32_t>(std::min<int64_t>(done, kProgressTotal)), kProgressTotal, userData) != 0;
  }
};

int32_t checkArguments(const Buffer& b, int32_t scale) {
  // Sides of at least 2 keep runWhole's even-trimmed size above zero (width 3 is trimmed to 2).
  if (!b.pixels || scale < 1 || b.width < 2 || b.height < 2) return kl::KL_DRAVEL_BAD_ARGUMENTS;
  const int32_t pixelBytes = bytesPerPixel(b.format);
  if (pixelBytes == 0) return kl::KL_DRAVEL_BAD_FORMAT;
  const int64_t rowBytes = static_cast<int64_t>(pixelBytes) * b.width;
  if (b.rowBytes < rowBytes) return kl::KL_DRAVEL_BAD_ARGUMENTS;
  // For 16-bit formats the base address and row step must both be even, so every row starts 2-byte
  // aligned.
  if (bytesPerSample(b.format) == 2 && (reinterpret_cast<uintptr_t>(b.pixels) % 2 != 0 || b.rowBytes % 2 != 0))
    return kl::KL_DRAVEL_BAD_ARGUMENTS;
  // Bytes from the first pixel to the end of the last row's pixels: with 3-byte pixels, width 3,
  // height 2 and rowBytes 12 this is 12 x 1 + 9 = 21, and it must fit before the address wraps.
  const uint64_t span = static_cast<uint64_t>(b.rowBytes) * static_cast<uint64_t>(b.height - 1) + static_cast<uint64_t>(rowBytes);
  if (span > std::numeric_limits<uintptr_t>::max() - reinterpret_cast<uintptr_t>(b.pixels))
    return kl::KL_DRAVEL_BAD_ARGUMENTS;
  // Each accumulator's byte count, width x height x 4, is passed to allocProc as an int32, so it
  // must fit.
  if (static_cast<int64_t>(b.width) * b.height * 4 > std::numeric_limits<int32_t>::max())
    return kl::KL_DRAVEL_BAD_ARGUMENTS;
  return KL_DONE;
}

// A width x height float plane, from the host's allocProc when both callbacks
// are given and it serves, else from the image allocator; released once, to
// whichever gave it.
class Accumulator {
 public:
  Accumulator(int32_t width, int32_t height, const Host& host) {
    // The host's block is used only when freeProc can return it. A null block, or one not aligned
    // for float, falls back to the image allocator.
    if (host.allocProc && host.freeProc) {
      void* block = host.allocProc(static_cast<int32_t>(static_cast<int64_t>(width) * height * 4), host.userData);
      if (block && reinterpret_cast<uintptr_t>(block) % alignof(float) != 0) {
        host.freeProc(block, host.userData);  // a block floats cannot live in
        block = nullptr;
      }
      if (block) {
        data_ = static_cast<float*>(block);
        // Host blocks are packed rows of width floats; the image allocator picks its own row step
        // below.
        step_ = width * 4;
        freeProc_ = host.freeProc;
        userData_ = host.userData;
        return;
      }
    }
    data_ = static_cast<float*>(prim::imageMalloc(width * 4, height, &step_));
  }
  ~Accumulator() {
    if (!data_) return;
    if (freeProc_)
      freeProc_(data_, userData_);
    else
      prim::imageFree(data_);
  }
  Accumulator(const Accumulator&) = delete;
  Accumulator& operator=(const Accumulator&) = delete;

  bool ok() const { return data_ != nullptr; }
  float* at(int64_t x, int64_t y) { return prim::rowPtr(data_, step_, static_cast<int32_t>(y)) + x; }
  int32_t step() const { return step_; }

 private:
  float* data_ = nullptr;
  int32_t step_ = 0;
  klFreeProc freeProc_ = nullptr;
  void* userData_ = nullptr;
};

// Raises a guard row that is already damaged, before its image is written
// out (its destructor would find it only afterwards).
void checkGuards(const HostPlanes& planes) {
  for (const auto& p : planes)
    if (p && !p->guardIntact()) kl::raise(kl::KLE_GUARD_DAMAGED);
}

int32_t runWhole(const Buffer& b, const Host& host, const klEffectParams& params) {
  // Odd sizes lose their last column or row: a 5 x 3 image is read, processed and written as 4 x
  // 2.
  const int32_t w2 = b.width - b.width % 2, h2 = b.height - b.height % 2;
  HostPlanes planes;
  readHostRegion(b.format, b.pixels, b.rowBytes, w2, h2, 0, 0, w2, h2, planes);
  if (!host.progress(300)) return KL_CANCELLED;
  kl::runTile(planes[0].get(), planes[1].get(), planes[2].get(), params);
  if (!host.progress(900)) return KL_CANCELLED;
  checkGuards(planes);
  GIMG<float>* const raw[3] = {planes[0].get(), planes[1].get(), planes[2].get()};
  if (!writeHostRGB(raw, b.format, b.pixels, b.rowBytes)) return kl::KL_DRAVEL_BAD_FORMAT;
  return KL_DONE;
}

int32_t runTiled(const Buffer& b, const Host& host, const klEffectParams& params, float overlap) {
  // Four full-image float planes hold the windowed sums of each channel and the sum of the window
  // weights.
  Accumulator red(b.width, b.height, host), green(b.width, b.height, host), blue(b.width, b.height, host),
      weight(b.width, b.height, host);
  Accumulator* colour[3] = {&red, &green, &blue};

  int32_t tw = 0, stepX = 0, th = 0, stepY = 0;
  const int32_t across = computeTiles(b.width, kTileTarget, overlap, tw, stepX);
  const int32_t down = computeTiles(b.height, kTileTarget, overlap, th, stepY);
  {
    // Whether three interleaved tiles would fit: raises the image codes when not.
    IMG3<float> probe0(tw, th), probe1(tw, th), probe2(tw, th);
  }
  // This is checked only after the probe, so a tile size that cannot be allocated raises its image
  // code ahead of this result.
  if (!red.ok() || !green.ok() || !blue.ok() || !weight.ok()) return kl::KL_DRAVEL_NO_ACCUMULATOR;

  const prim::RoiSize image{b.width, b.height};
  for (Accumulator* a : colour) prim::set_C1(0.0f, a->at(0, 0), a->step(), image);
  prim::set_C1(kWeightFloor, weight.at(0, 0), weight.step(), image);

  auto window = std::make_unique<GIMG<float>>(tw, th);
  const prim::RoiSize tile{tw, th};
  // The window starts at 1, is multiplied separably by the Bartlett window so it peaks at the tile
  // centre, and is then raised by kWindowFloor.
  window->status = prim::set_C1(1.0f, window->data, window->stride, tile);
  window->status = prim::winBartlettSep_32f_I(window->data, window->stride, tile);
  window->status = prim::addC_32f_I(kWindowFloor, window->data, window->stride, tile);

  const int64_t tiles = static_cast<int64_t>(across) * down;
  // Progress per tile is at least 1: 4 tiles give 900 / 4 = 225 each, ending at 1000, and
  // Host::progress clamps any overshoot from many tiles.
  const int64_t step = std::max<int64_t>(1, (kProgressTotal - kProgressStart) / tiles);
  int64_t done = kProgressStart;
  HostPlanes planes;
  for (int32_t r = 0; r < down; ++r) {
    for (int32_t c = 0; c < across; ++c) {
      // The last column and row of tiles sit flush with the image's far edge. When the tile is
      // longer than the image, x goes negative: width 1281 with tile 1284 gives x = -3.
      const int64_t x = c == across - 1 ? int64_t(b.width) - tw : int64_t(c) * stepX;
      const int64_t y = r == down - 1 ? int64_t(b.height) - th : int64_t(r) * stepY;
      readHostRegion(b.format, b.pixels, b.rowBytes, b.width, b.height, static_cast<int32_t>(x),
                     static_cast<int32_t>(y), tw, th, planes);
      kl::runTile(planes[0].get(), planes[1].get(), planes[2].get(), params);

      // Only the part of the tile inside the image is summed.
      const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
      const int64_t x1 = std::min<int64_t>(x + tw, b.width), y1 = std::min<int64_t>(y + th, b.height);
      const prim::RoiSize part{static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
      // This is where the image part starts inside the tile: for x = -3, x0 = 0 and ox = 3.
      const int32_t ox = static_cast<int32_t>(x0 - x), oy = static_cast<int32_t>(y0 - y);
      for (int i = 0; i < 3; ++i) {
        GIMG<float>& p = *planes[i];
        // Each channel is multiplied by the whole window, but only the inside part is added to its
        // sum. The weight gets the same part of the window, so the later division yields the
        // window-weighted mean of the covering tiles.
        p.status = prim::mul_32f_I(window->data, window->stride, p.data, p.stride, tile);
        prim::add_32f_I(p.pixel(ox, oy), p.stride, colour[i]->at(x0, y0), colour[i]->step(), part);
      }
      prim::add_32f_I(window->pixel(ox, oy), window->stride, weight.at(x0, y0), weight.step(), part);

      done += step;
      if (!host.progress(done)) return KL_CANCELLED;
    }
  }
  // Everything the tiles used is released (and its guard checked) before the
  // buffer is touched.
  window.reset();
  for (auto& p : planes) p.reset();
  // Raises guard failures parked while the planes and window were released, before the sums are
  // divided and written.
  kl::raisePending();

  // Each sum is divided by its weight per pixel. Two tiles with window values 0.25 and 0.75 and
  // results 0.4 and 0.8 give (0.1 + 0.6) / 1.0 = 0.7.
  for (Accumulator* a : colour) prim::div_32f_I(weight.at(0, 0), weight.step(), a->at(0, 0), a->step(), image);
  float* const sums[3] = {red.at(0, 0), green.at(0, 0), blue.at(0, 0)};
  const int32_t steps[3] = {red.step(), green.step(), blue.step()};
  if (!writeHostRGBBuffers(sums, steps, image, b.format, b.pixels, b.rowBytes)) return kl::KL_DRAVEL_BAD_FORMAT;
  return KL_DONE;
}

}  // namespace

int32_t klDravelRGB(void* pixels, klPixelFormat format, int32_t rowBytes, int32_t width, int32_t height,
                    int32_t scale, klAllocProc allocProc, klFreeProc freeProc, klProgressProc progressProc,
                    void* userData, int32_t p2, float p3, float p4, float p5, float p6, float p7, float p8, float p9,
                    float p10, float p11, float p12, float p13, int32_t p14, float p15, float p16, int32_t p17,
                    float p18, float p19) {
  const Buffer buffer{static_cast<unsigned char*>(pixels), format, rowBytes, width, height};
  // Refusals are returned directly, before any callback runs, so a refused call reports no
  // progress.
  if (const int32_t refused = checkArguments(buffer, scale); refused != KL_DONE) return refused;
  const Host host{allocProc, freeProc, progressProc, userData};
  return kl::resultOf([&]() -> int32_t {
    const kl::NestedParallelism nesting;
    const maxtree::BlockReuse reuse;  // the area filters' blocks serve one tile after another
    if (!host.progress(kProgressStart)) return KL_CANCELLED;
    const klEffectParams params = kl::paramsForStep(
        scale, kl::effectParams(p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19));
    // If either side is at or above kl::kWholeBufferTileSide, the image takes the tiled road with
    // the overlap from p15; smaller images run in one piece.
    const bool tiled = width >= kl::kWholeBufferTileSide || height >= kl::kWholeBufferTileSide;
    return tiled ? runTiled(buffer, host, params, kl::overlapFraction(p15)) : runWhole(buffer, host, params);
  });
}
