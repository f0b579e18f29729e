/*
 * Implements separable Gaussian blurs: a 9-tap integer blur whose taps gaussTaps9 derives from a
 * sigma, a 7-tap float blur with kernels from selectGaussKernel7, and a 17-tap float blur whose
 * kernel row is picked by type from gaussKernel17. Each blur runs a column pass into a scratch or
 * work plane, fills the rows that pass cannot reach, then runs a row pass back into the plane or
 * destination. The public entry points check ownership, aliasing and size before either pass. In
 * the 9- and 7-tap blurs a pass whose sigma fails sigmaBlurs is replaced by a copy.
 */
#include "filters/gauss_blur.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/gauss_kernel7.h"
#include "planes/plane_copy.h"
#include "platform/prim/copy.h"
#include "platform/prim/filter_sep.h"

namespace vx {

// Type 1 as the filters have always carried it (its two outermost taps
// rounded up to 1e-14); types 2 .. 5 normalised from the formula.
const float gaussKernel17[kGaussKernel17Types][17] = {
    {1e-14f, 9.13e-12f, 6.07588e-09f, 1.48672e-06f, 0.00013383f, 0.00443185f, 0.053991f, 0.241971f, 0.398942f,
     0.241971f, 0.053991f, 0.00443185f, 0.00013383f, 1.48672e-06f, 6.07588e-09f, 9.13e-12f, 1e-14f},  // sigma 1
    {0.000954227085f, 0.00316814549f, 0.00896337113f, 0.0216097888f, 0.0443958679f, 0.077722625f, 0.115948532f,
     0.147399472f, 0.159675942f, 0.147399472f, 0.115948532f, 0.077722625f, 0.0443958679f, 0.0216097888f,
     0.00896337113f, 0.00316814549f, 0.000954227085f},  // sigma 2.5
    {0.0139601889f, 0.0223083183f, 0.0334887522f, 0.0472267103f, 0.062565226f, 0.0778636818f, 0.0910318666f,
     0.0999789464f, 0.103152619f, 0.0999789464f, 0.0910318666f, 0.0778636818f, 0.062565226f, 0.0472267103f,
     0.0334887522f, 0.0223083183f, 0.0139601889f},  // sigma 4
    {6.69162896e-05f, 0.000436349021f, 0.00221596317f, 0.00876430436f, 0.026995958f, 0.0647599366f, 0.12098749f,
     0.176035759f, 0.199474648f, 0.176035759f, 0.12098749f, 0.0647599366f, 0.026995958f, 0.00876430436f,
     0.00221596317f, 0.000436349021f, 6.69162896e-05f},  // sigma 2
    {0.0243407024f, 0.0328565116f, 0.0426125984f, 0.0530985673f, 0.0635705267f, 0.0731235113f, 0.0808139781f,
     0.0858112354f, 0.0875447374f, 0.0858112354f, 0.0808139781f, 0.0731235113f, 0.0635705267f, 0.0530985673f,
     0.0426125984f, 0.0328565116f, 0.0243407024f},  // sigma 5
};

namespace {

// Every sigma test here goes through sigmaBlurs, so all blurs share one threshold and NaN never
// passes.
bool passes(float sigma) { return sigmaBlurs(sigma); }

// num / den (den > 0) rounded to nearest, ties to even.
inline int32_t divideHalfEven(int32_t num, int32_t den) {
  // C++ division truncates toward zero, so a negative remainder is moved into 0 .. den-1 and q
  // lowered to reach the floor first. Example: -7 / 2 gives q = -3, r = -1, then r = 1, q = -4;
  // twice r equals den and q is even, so -3.5 gives -4, while 7 / 2 (q = 3, odd) gives 4.
  int32_t q = num / den, r = num % den;
  if (r < 0) {
    r += den;
    --q;
  }
  const int32_t twice = 2 * r;
  if (twice > den || (twice == den && (q & 1))) ++q;
  return q;
}

template <class T>
inline T saturate(int32_t v) {
  // Clamps in int32 before narrowing, so a value outside T's range becomes its nearest bound
  // instead of wrapping.
  return static_cast<T>(std::min<int32_t>(std::max<int32_t>(v, std::numeric_limits<T>::min()),
                                          std::numeric_limits<T>::max()));
}

template <class T>
void copyRows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t y0, int32_t y1) {
  // An empty row range or zero width copies nothing, so callers may pass y0 == y1.
  if (y1 > y0 && w > 0) prim::copy(prim::rowPtr(src, srcStep, y0), srcStep, prim::rowPtr(dst, dstStep, y0), dstStep,
                                   makeRoiSize(w, y1 - y0));
}

// Rows `reach` .. h-1-reach come from the column pass; the others from the
// input, so the row pass that follows reads only defined values.
template <class T>
void copyUnreachedRows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h, int32_t reach) {
  // When the top and bottom bands of reach rows meet or overlap, no row lies in the range the
  // column pass writes, so the whole plane is copied.
  if (h <= 2 * reach) {
    copyRows(src, srcStep, dst, dstStep, w, 0, h);
    return;
  }
  // Example: h = 10 and reach 4 copy rows 0 .. 3 and 6 .. 9, leaving rows 4 and 5 as the column
  // pass wrote them.
  copyRows(src, srcStep, dst, dstStep, w, 0, reach);
  copyRows(src, srcStep, dst, dstStep, w, h - reach, h);
}

// The 9-tap blur of one w x h plane through a scratch window of that size.
template <class T>
void blur9(T* plane, int32_t step, int32_t w, int32_t h, float sigmaX, float sigmaY, T* scratch, int32_t scratchStep) {
  // Taps are rebuilt for each direction since the two sigmas may differ; a tap sum of at most 9 x
  // 512 = 4608 times a short of magnitude 32768 stays far below 2^31, so acc cannot overflow.
  int32_t k[9];
  // The column pass needs nine rows; a lower plane or a failing sigmaY copies the plane into
  // scratch, so the row pass always reads a fully written window.
  if (passes(sigmaY) && h >= 9) {
    const int32_t div = gaussTaps9(sigmaY, k);
    for (int32_t y = 4; y < h - 4; ++y) {
      const T* r[9];
      for (int i = 0; i < 9; ++i) r[i] = prim::rowPtr(plane, step, y - 4 + i);
      T* d = prim::rowPtr(scratch, scratchStep, y);
      for (int32_t x = 0; x < w; ++x) {
        const int32_t acc = k[0] * r[0][x] + k[1] * r[1][x] + k[2] * r[2][x] + k[3] * r[3][x] + k[4] * r[4][x] +
                            k[5] * r[5][x] + k[6] * r[6][x] + k[7] * r[7][x] + k[8] * r[8][x];
        d[x] = saturate<T>(divideHalfEven(acc, div));
      }
    }
    copyUnreachedRows(plane, step, scratch, scratchStep, w, h, 4);
  } else {
    copyRows(plane, step, scratch, scratchStep, w, 0, h);
  }
  if (passes(sigmaX)) {
    // Returns with the plane as it was: the column result in scratch is not copied back when the
    // row pass cannot run.
    if (w < 9) return;
    const int32_t div = gaussTaps9(sigmaX, k);
    for (int32_t y = 0; y < h; ++y) {
      const T* s = prim::rowPtr(scratch, scratchStep, y);
      T* d = prim::rowPtr(plane, step, y);
      // Reads scratch and writes the plane, so columns 0 .. 3 and w-4 .. w-1 of every row keep the
      // plane's input values, not the column-filtered ones.
      for (int32_t x = 4; x < w - 4; ++x) {
        const T* q = s + x - 4;
        const int32_t acc = k[0] * q[0] + k[1] * q[1] + k[2] * q[2] + k[3] * q[3] + k[4] * q[4] + k[5] * q[5] +
                            k[6] * q[6] + k[7] * q[7] + k[8] * q[8];
        d[x] = saturate<T>(divideHalfEven(acc, div));
      }
    }
  } else {
    // With no row pass the column result is copied back whole, so a blur in one direction still
    // reaches the plane.
    copyRows(scratch, scratchStep, plane, step, w, 0, h);
  }
}

template <class T>
int blurPlane9(PlaneBuf<T>& plane, float sigmaX, float sigmaY, PlaneBuf<T>& scratch) {
  if (!passes(sigmaX) && !passes(sigmaY)) return 0;
  // Scratch must be a separate record, since the column pass reads the plane while writing
  // scratch.
  if (&plane == &scratch || !plane.holdsPixels()) return 0;
  // Sizing comes before the empty check, so an empty plane still leaves scratch sized to it.
  detail::sizeLike(scratch, plane.width, plane.height);
  if (plane.empty()) return 1;
  blur9(plane.data, plane.step, plane.width, plane.height, sigmaX, sigmaY, scratch.data, scratch.step);
  return 1;
}

template <class T>
int blurPlanes9(Plane3Buf<T>& planes, const float (&sigmaX)[3], const float (&sigmaY)[3], PlaneBuf<T>& scratch) {
  const int32_t w = planes.width, h = planes.height;
  if (!planes.holdsPixels()) return 0;
  if (planes.empty()) return 1;
  if (!scratch.holdsPixels() || scratch.width < w || scratch.height < h) return 0;
  // One scratch serves all three planes: each blur9 call rewrites every row of its w x h window
  // before reading it, so nothing of the previous plane reaches the next.
  for (int c = 0; c < 3; ++c) blur9(planes.plane[c], planes.step, w, h, sigmaX[c], sigmaY[c], scratch.data, scratch.step);
  return 1;
}

}  // namespace

int32_t gaussTaps9(float sigma, int32_t taps[9]) {
  // Only k0 .. k4 are computed and the taps mirror them; a sigma that is not positive, NaN
  // included, keeps the identity. Example: sigma 1 gives k = 512, 310, 69, 5, 0 and a sum of 1280.
  int32_t k[5] = {512, 0, 0, 0, 0};
  if (sigma > 0.f) {
    const double s2 = static_cast<double>(sigma) * static_cast<double>(sigma);
    // exp of a non-positive number: the product lies in [0, 512].
    for (int j = 1; j < 5; ++j) k[j] = static_cast<int32_t>(512.0 * std::exp(-static_cast<double>(j * j) / (2.0 * s2)));
  }
  int32_t sum = 0;
  for (int i = 0; i < 9; ++i) {
    // taps[i] = k[|i - 4|]: taps 0 and 8 take k4, tap 4 takes k0.
    taps[i] = k[i < 4 ? 4 - i : i - 4];
    sum += taps[i];
  }
  return sum;
}

int gaussBlur9_16s(PlaneBuf<int16_t>& plane, float sigmaX, float sigmaY, PlaneBuf<int16_t>& scratch) {
  return blurPlane9(plane, sigmaX, sigmaY, scratch);
}
int gaussBlur9_8u(PlaneBuf<uint8_t>& plane, float sigmaX, float sigmaY, PlaneBuf<uint8_t>& scratch) {
  return blurPlane9(plane, sigmaX, sigmaY, scratch);
}

int gaussBlur9Planes3_16s(Plane3Buf<int16_t>& planes, const float (&sigmaX)[3], const float (&sigmaY)[3],
                          PlaneBuf<int16_t>& scratch) {
  // When all six sigmas fail, the short form returns 0 before any ownership check, so even a
  // record without pixels then gives 0.
  bool any = false;
  for (int c = 0; c < 3; ++c) any = any || passes(sigmaX[c]) || passes(sigmaY[c]);
  if (!any) return 0;
  return blurPlanes9(planes, sigmaX, sigmaY, scratch);
}
int gaussBlur9Planes3_8u(Plane3Buf<uint8_t>& planes, const float (&sigmaX)[3], const float (&sigmaY)[3],
                         PlaneBuf<uint8_t>& scratch) {
  // No sigma check here: with all six sigmas failing, every plane is copied to scratch and back,
  // and the result is 1.
  return blurPlanes9(planes, sigmaX, sigmaY, scratch);
}

int gaussBlur7_32f(PlaneBuf<float>& plane, float sigmaX, float sigmaY) {
  constexpr int32_t kTaps = 7, kAnchor = 3;
  if (!plane.holdsPixels()) return 0;
  const int32_t w = plane.width, h = plane.height;
  // work is allocated before the empty check, so even an empty plane allocates.
  PlaneBuf<float> work(w, h);
  if (plane.empty()) return 1;
  if (passes(sigmaY) && h >= kTaps) {
    // Source and destination start at row 3, so the h - 6 rows written are 3 .. h-4, each reading
    // three rows above and below.
    prim::filterColumn_32f(plane.row(kAnchor), plane.step, work.row(kAnchor), work.step, makeRoiSize(w, h - 6),
                           selectGaussKernel7(sigmaY), kTaps, kAnchor);
    copyUnreachedRows(plane.data, plane.step, work.data, work.step, w, h, kAnchor);
  } else {
    copyRows(plane.data, plane.step, work.data, work.step, w, 0, h);
  }
  if (passes(sigmaX)) {
    // A plane narrower than seven keeps its input values; the column result in work is dropped.
    if (w >= kTaps)
      prim::filterRow_32f(work.data + kAnchor, work.step, plane.data + kAnchor, plane.step, makeRoiSize(w - 6, h),
                          selectGaussKernel7(sigmaX), kTaps, kAnchor);
  } else {
    copyRows(work.data, work.step, plane.data, plane.step, w, 0, h);
  }
  return 1;
}

int gaussBlur17_32f(const PlaneBuf<float>& src, PlaneBuf<float>& dst, int32_t type, PlaneBuf<float>& scratch) {
  constexpr int32_t kTaps = 17, kAnchor = 8;
  // Wraps as two's complement for the smallest type instead of overflowing.
  if (type < 1 || type > kGaussKernel17Types) return static_cast<int32_t>(static_cast<uint32_t>(type) - 1u);
  const int32_t w = src.width, h = src.height;
  // The checks run in this order, so a record lacking pixels reports kNullPtrErr even when its
  // size is also wrong.
  if (!src.holdsPixels() || !dst.holdsPixels() || !scratch.holdsPixels()) return prim::kNullPtrErr;
  if (&scratch == &src || &scratch == &dst) return prim::kBadArgErr;
  if (w < kTaps || h < kTaps || dst.width < w || dst.height < h || scratch.width < w || scratch.height < h)
    return prim::kSizeErr;
  // Types 1 .. 5 map to table rows 0 .. 4.
  const float* kernel = gaussKernel17[type - 1];
  // Every column, so that the row pass reads only filtered values.
  const prim::Status down = prim::filterColumn_32f(src.row(kAnchor), src.step, scratch.row(kAnchor), scratch.step,
                                                   makeRoiSize(w, h - 16), kernel, kTaps, kAnchor);
  // A failed column pass returns its status before dst is touched.
  if (down != prim::kOk) return down;
  // Only rows 8 .. h-9 of scratch were written and the row pass reads only those, starting eight
  // columns in so each output has eight neighbours on both sides.
  return prim::filterRow_32f(scratch.row(kAnchor) + kAnchor, scratch.step, dst.row(kAnchor) + kAnchor, dst.step,
                             makeRoiSize(w - 16, h - 16), kernel, kTaps, kAnchor);
}

}  // namespace vx
