// CFrameP::convertARGB: the frame's planes into a caller's ARGB picture of
// any size.
#include <type_traits>

#include "colour/block_writers.h"
#include "engine_common/errors/klerror.h"
#include "graph/frame_planar.h"
#include "planes/frame_buffer.h"
#include "platform/prim/gauss_noise.h"
#include "platform/prim/resize.h"

namespace vx {
namespace {

// Planes 0, 1, 2 hold their pixels and planes 1 and 2 cover plane 0.
template <class T>
bool threePlanesUsable(const PlaneBuf<T> (&p)[kFramePlaneCapacity]) {
  // Planes 1 and 2 are read over plane 0's region, so they must be at least that size.
  for (int k = 0; k < 3; ++k) {
    if (!p[k].holdsPixels()) return false;
    if (k > 0 && (p[k].width < p[0].width || p[k].height < p[0].height)) return false;
  }
  return true;
}

// Writes the whole w x h picture from plane origin (0, 0); the overload is chosen by sample type.
int writePlanes(const PlaneBuf<int16_t>& y, const PlaneBuf<int16_t>& cb, const PlaneBuf<int16_t>& cr, int16_t* frame,
                int32_t rowBytes, int32_t w, int32_t h, int32_t convert, Plane3Buf<int16_t>& scratch) {
  return planesToARGBRect_16s(y, cb, cr, 0, 0, frame, rowBytes, w, h, 0, 0, w, h, convert, scratch);
}
int writePlanes(const PlaneBuf<uint8_t>& y, const PlaneBuf<uint8_t>& cb, const PlaneBuf<uint8_t>& cr, uint8_t* frame,
                int32_t rowBytes, int32_t w, int32_t h, int32_t convert, Plane3Buf<uint8_t>& scratch) {
  return planesToARGBRect_8u(y, cb, cr, 0, 0, frame, rowBytes, w, h, 0, 0, w, h, convert, scratch);
}

// Goes row by row through row(), so a plane's step padding is never touched.
template <class T, class F>
void forEachSample(PlaneBuf<T>& p, F f) {
  for (int32_t y = 0; y < p.height; ++y) {
    T* row = p.row(y);
    for (int32_t x = 0; x < p.width; ++x) f(row[x]);
  }
}

// Plane k of the frame (its plane-0-sized region) resampled into `out`.
// 16-bit samples go through the resize as unsigned values: negative ones
// become 0 in a copy (the frame's own planes stay as they are, so a later
// render of the cached frame does not depend on this one), and results above
// 32767 are limited to it afterwards.
void resamplePlane(const PlaneBuf<int16_t>& plane, RoiSize size, PlaneBuf<int16_t>& clamped, PlaneBuf<int16_t>& out,
                   PlaneBuf<float>& work, prim::ResizeKind kind) {
  // Only the plane-0-sized region is copied. Negatives become 0, for example -5 to 0, so the
  // unsigned resize sees only 0 .. 32767, whose bits are the same as int16.
  for (int32_t y = 0; y < size.height; ++y) {
    const int16_t* s = plane.row(y);
    int16_t* d = clamped.row(y);
    for (int32_t x = 0; x < size.width; ++x) d[x] = s[x] < 0 ? int16_t(0) : s[x];
  }
  prim::resize_16u(reinterpret_cast<const uint16_t*>(clamped.data), clamped.step, size,
                   reinterpret_cast<uint16_t*>(out.data), out.step, makeRoiSize(out.width, out.height), kind, work.data,
                   work.step);
  // A resized value above 32767 reads back as a negative int16 (33000 reads as -32536) and is set
  // to 32767.
  forEachSample(out, [](int16_t& v) { v = v < 0 ? int16_t(32767) : v; });  // stored above 32767
}
// 8-bit samples need no clamping, so the clamped plane is not used.
void resamplePlane(const PlaneBuf<uint8_t>& plane, RoiSize size, PlaneBuf<uint8_t>&, PlaneBuf<uint8_t>& out,
                   PlaneBuf<float>& work, prim::ResizeKind kind) {
  prim::resize_8u(plane.data, plane.step, size, out.data, out.step, makeRoiSize(out.width, out.height), kind, work.data,
                  work.step);
}

void addNoise(int16_t* frame, int32_t rowBytes, RoiSize roi, int32_t noise, uint32_t seed) {
  // Only the low 16 bits of noise are used, taken as a signed short; noise 20 gives a standard
  // deviation of 20.
  const float sd = static_cast<int16_t>(static_cast<uint16_t>(noise & 0xFFFF));
  prim::addRandGauss_16s(frame, rowBytes, roi, 4, 1, 3, 0.f, sd, &seed);
}
void addNoise(uint8_t* frame, int32_t rowBytes, RoiSize roi, int32_t noise, uint32_t seed) {
  const float sd = static_cast<uint8_t>(noise & 0xFF);
  prim::addRandGauss_8u(frame, rowBytes, roi, 4, 1, 3, 0.f, sd, &seed);
}

// The three samples starting at offset 1 of each four-sample pixel are raised to 0 when negative;
// the first sample is left as written.
void clearNegativeColour(int16_t* frame, int32_t rowBytes, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int16_t* p = detail::framePixel(frame, rowBytes, 4, x, y, 1);
      for (int k = 0; k < 3; ++k) p[k] = p[k] < 0 ? int16_t(0) : p[k];
    }
}

}  // namespace

template <class T>
int32_t CFrameP<T>::convertARGB(void* argb, int32_t rowBytes, int32_t width, int32_t height, int32_t convert,
                                int32_t noise) {
  // These refusals return before anything is written to the caller's picture.
  if (planeCount < 3 || !threePlanesUsable(planes)) return RezTooFewPlanes;
  if (width < 0 || height < 0) return RezBadPicture;
  // A picture with a zero side has nothing to write.
  if (width == 0 || height == 0) return RezOk;
  if (!detail::frameUsable(argb, rowBytes, width, height, 4, sizeof(T))) return RezBadPicture;
  T* frame = static_cast<T*>(argb);
  const PlaneBuf<T>& p0 = planes[0];

  // Same size as plane 0: the planes are written directly with no resampling.
  if (width == p0.width && height == p0.height) {
    Plane3Buf<T> scratch(width, height);
    writePlanes(planes[0], planes[1], planes[2], frame, rowBytes, width, height, convert, scratch);
  } else {
    // An empty plane 0 would make the scale factors below divide by zero.
    if (p0.empty()) return RezTooFewPlanes;
    const double fx = static_cast<double>(width) / p0.width, fy = static_cast<double>(height) / p0.height;
    // Super is chosen only when both axes shrink below 0.49. For example 1920 to 640 (0.33) uses
    // Super, while 1920 to 1280 (0.67) uses Lanczos.
    const prim::ResizeKind kind = fx < 0.49 && fy < 0.49 ? prim::ResizeKind::Super : prim::ResizeKind::Lanczos;
    const RoiSize srcSize = makeRoiSize(p0.width, p0.height), dstSize = makeRoiSize(width, height);
    RoiSize workSize{};
    // A failure to size the work buffer is reported as out of memory.
    if (prim::resizeWorkSize(srcSize, dstSize, kind, &workSize) != prim::kOk) throw MemoryException();
    // Every work plane exists before the parallel loop, which allocates nothing.
    Plane3Buf<T> scratch(width, height);
    // Allocating here means an allocation failure throws on the calling thread, not inside the
    // parallel loop.
    PlaneBuf<T> resized[3], clamped[3];
    PlaneBuf<float> work[3];
    for (int k = 0; k < 3; ++k) {
      resized[k].resize(width, height);
      work[k].resize(workSize.width, workSize.height);
      // Only the 16-bit path needs the clamped copies, each of plane 0's size.
      if constexpr (std::is_same_v<T, int16_t>) clamped[k].resize(p0.width, p0.height);
    }
    kl::ParallelFailure failure;
#pragma omp parallel for schedule(static, 1)
    // Each of the three planes goes to its own iteration. An exception from any of them is held
    // and rethrown after the loop.
    for (int k = 0; k < 3; ++k) failure.run(k, [&] { resamplePlane(planes[k], srcSize, clamped[k], resized[k], work[k], kind); });
    failure.rethrow();
    writePlanes(resized[0], resized[1], resized[2], frame, rowBytes, width, height, convert, scratch);
  }

  // The seed comes from the frame's time, so renders of the same time start from the same seed.
  if (noise != 0) addNoise(frame, rowBytes, makeRoiSize(width, height), noise, static_cast<uint32_t>(time));
  // This runs after the noise, which can push 16-bit samples below 0.
  if constexpr (std::is_same_v<T, int16_t>) clearNegativeColour(frame, rowBytes, width, height);
  return RezOk;
}

// Explicit instantiations for both sample types.
template int32_t CFrameP<uint8_t>::convertARGB(void*, int32_t, int32_t, int32_t, int32_t, int32_t);
template int32_t CFrameP<int16_t>::convertARGB(void*, int32_t, int32_t, int32_t, int32_t, int32_t);

}  // namespace vx
