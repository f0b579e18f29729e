/*
 * Implements the float colour conversions as chains of whole-region primitive calls (copy,
 * multiply by a constant, add) and wraps them for 16-bit buffers. The YCbCr pair works in place.
 * Each output plane is summed in a four-plane work buffer, whose plane 3 holds every product
 * before it is added, and is copied over the inputs only once all three are complete. The YUV pair
 * moves between interleaved three-sample rows and three planes over a rectangle, using one work
 * plane. The 16-bit wrappers widen samples to float planes, convert, cap the top and narrow back.
 */
#include "colour/colour_convert.h"

#include <algorithm>

#include "planes/frame_buffer.h"
#include "planes/plane_copy.h"
#include "platform/prim/arith.h"
#include "platform/prim/channel_copy.h"
#include "platform/prim/convert.h"
#include "platform/prim/copy.h"
#include "platform/prim/threshold_gt.h"

namespace vx {
namespace {

// 16/255 and 128/255 as the single-precision values the conversions use.
constexpr float kOffsetY = 0.0627451f;
// Both offsets are scaled by the span: for 0..32768 they come to about 2056 and 16448.
constexpr float kOffsetC = 0.5019608f;

// Float regions: first pixel and row step.
struct CView {
  const float* p;
  int32_t step;
};
struct View {
  float* p;
  int32_t step;
  // Lets a writable view stand wherever a read view is expected, so planes that are being built
  // can also feed later products.
  operator CView() const { return {p, step}; }
};

// All three planes share one step, so a view into any of them carries s.step.
View at(Plane3Buf<float>& s, int k, int32_t x = 0, int32_t y = 0) { return {s.row(k, y) + x, s.step}; }
CView at(const Plane3Buf<float>& s, int k, int32_t x, int32_t y) { return {s.row(k, y) + x, s.step}; }
View at(Plane4Buf<float>& s, int k) { return {s.plane[k], s.step}; }
View at(PlaneBuf<float>& p) { return {p.data, p.step}; }

// dst = src * c.
void product(View dst, CView src, float c, RoiSize roi) {
  prim::copy(src.p, src.step, dst.p, dst.step, roi);
  prim::mulC_32f_I(c, dst.p, dst.step, roi);
}
// dst = dst + src * c, the product formed in tmp first.
void addProduct(View dst, CView src, float c, View tmp, RoiSize roi) {
  // tmp must be a region other than dst, since dst already holds the running sum that the product
  // is added to.
  product(tmp, src, c, roi);
  prim::add_32f_I(tmp.p, tmp.step, dst.p, dst.step, roi);
}
// dst = c0 * s0 + c1 * s1 (+ c2 * s2), summed in that order.
void combination(View dst, View tmp, RoiSize roi, CView s0, float c0, CView s1, float c1) {
  product(dst, s0, c0, roi);
  addProduct(dst, s1, c1, tmp, roi);
}
void combination(View dst, View tmp, RoiSize roi, CView s0, float c0, CView s1, float c1, CView s2, float c2) {
  combination(dst, tmp, roi, s0, c0, s1, c1);
  addProduct(dst, s2, c2, tmp, roi);
}

// Results land in work planes 0..2 (plane 3 holds the products) and are
// then copied over the input planes.
void copyBack(Plane4Buf<float>& work, Plane3Buf<float>& planes, RoiSize roi) {
  for (int k = 0; k < 3; ++k) prim::copy(work.plane[k], work.step, planes.plane[k], planes.step, roi);
}

bool rectInside(RoiRect r, int32_t width, int32_t height) {
  // Sums are taken in 64 bits so a large x or width cannot overflow; an empty rectangle passes
  // even with x equal to the width.
  return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && static_cast<int64_t>(r.x) + r.width <= width &&
         static_cast<int64_t>(r.y) + r.height <= height;
}

// The YUV conversions' rectangle lies inside both images, which hold their
// pixels.
bool rectAccepted(const PlaneBuf<float>& rgb, const Plane3Buf<float>& yuv, RoiRect rect) {
  return rgb.holdsPixels() && yuv.holdsPixels() && rectInside(rect, rgb.width, rgb.height) &&
         rectInside(rect, yuv.width, yuv.height);
}

using Direction = int (*)(Plane3Buf<float>&, float, float);

int argbInPlace(uint16_t* frame, int32_t rowBytes, int32_t width, int32_t height, Direction convert) {
  // The frame is checked as four two-byte samples a pixel; an empty frame then succeeds before any
  // work image is allocated.
  if (!detail::frameUsable(frame, rowBytes, width, height, 4, 2)) return 0;
  if (width == 0 || height == 0) return 1;
  const RoiSize roi = makeRoiSize(width, height);
  Plane3Buf<float> planes(width, height);
  PlaneBuf<int16_t> work(width, height);
  // The short work plane is read and written as unsigned, so a sample of 40000 widens to 40000.0
  // rather than -25536.0.
  uint16_t* w = reinterpret_cast<uint16_t*>(work.data);
  for (int k = 0; k < 3; ++k) {
    prim::copyChannel_CnC1(frame, rowBytes, 4, k + 1, w, work.step, roi);
    prim::convert_16u32f(w, work.step, planes.plane[k], planes.step, roi);
  }
  convert(planes, 0.f, 32768.f);
  for (int k = 0; k < 3; ++k) {
    // Caps the results at 32768 before narrowing, so no value above 32768 reaches the frame,
    // although the unsigned narrowing could hold more.
    prim::thresholdGT_I(32768.f, planes.plane[k], planes.step, roi);
    prim::convert_32f16u(planes.plane[k], planes.step, w, work.step, roi);
    prim::copyChannel_C1Cn(w, work.step, frame, rowBytes, 4, k + 1, roi);
  }
  return 1;
}

}  // namespace

int ycbcrToRGB_32f(Plane3Buf<float>& planes, float lo, float hi) {
  if (!planes.holdsPixels()) return 0;
  if (planes.empty()) return 1;
  const RoiSize roi = makeRoiSize(planes.width, planes.height);
  Plane4Buf<float> work(planes.width, planes.height);
  const float span = hi - lo;
  // The offsets are removed from the caller's planes themselves, before any product, so the three
  // combinations read Y', Cb' and Cr'.
  prim::subC_32f_I(span * kOffsetY, planes.plane[0], planes.step, roi);
  prim::subC_32f_I(span * kOffsetC, planes.plane[1], planes.step, roi);
  prim::subC_32f_I(span * kOffsetC, planes.plane[2], planes.step, roi);
  const View y = at(planes, 0), cb = at(planes, 1), cr = at(planes, 2), tmp = at(work, 3);
  // Example with lo 0, hi 255: Y 235, Cb 128, Cr 128 give Y' about 219 and Cb', Cr' about 0, so R,
  // G and B each come to about 1.164 x 219 = 254.9.
  combination(at(work, 0), tmp, roi, y, 1.164f, cr, 1.596f);
  combination(at(work, 1), tmp, roi, y, 1.164f, cr, -0.813f, cb, -0.392f);
  combination(at(work, 2), tmp, roi, y, 1.164f, cb, 2.017f);
  // Writing straight over the inputs would break the later formulas: R written over plane 0 would
  // replace the Y that G and B still read.
  copyBack(work, planes, roi);
  return 1;
}

int rgbToYCbCr_32f(Plane3Buf<float>& planes, float lo, float hi) {
  if (!planes.holdsPixels()) return 0;
  if (planes.empty()) return 1;
  const RoiSize roi = makeRoiSize(planes.width, planes.height);
  Plane4Buf<float> work(planes.width, planes.height);
  const float span = hi - lo;
  const View r = at(planes, 0), g = at(planes, 1), b = at(planes, 2), tmp = at(work, 3);
  // Example with span 255: R = G = B = 255 gives Y = 0.859 x 255 + 16, about 235.0, and Cb = Cr =
  // 128, since each chroma row of coefficients sums to zero.
  combination(at(work, 0), tmp, roi, r, 0.257f, g, 0.504f, b, 0.098f);
  combination(at(work, 1), tmp, roi, r, -0.148f, g, -0.291f, b, 0.439f);
  combination(at(work, 2), tmp, roi, r, 0.439f, g, -0.368f, b, -0.071f);
  prim::addC_32f_I(span * kOffsetY, work.plane[0], work.step, roi);
  prim::addC_32f_I(span * kOffsetC, work.plane[1], work.step, roi);
  prim::addC_32f_I(span * kOffsetC, work.plane[2], work.step, roi);
  copyBack(work, planes, roi);
  return 1;
}

int rgbToYUV_32f(const PlaneBuf<float>& rgb, Plane3Buf<float>& yuv, RoiRect rect) {
  if (!rectAccepted(rgb, yuv, rect)) return 0;
  if (rect.width == 0 || rect.height == 0) return 1;
  const RoiSize roi = makeRoiSize(rect.width, rect.height);
  PlaneBuf<float> work(rect.width, rect.height);
  // Three floats a pixel, so the rectangle's first pixel begins 3 x rect.x samples into row
  // rect.y.
  const float* src = rgb.row(rect.y) + 3 * static_cast<std::ptrdiff_t>(rect.x);
  const View w = at(work), y = at(yuv, 0, rect.x, rect.y), u = at(yuv, 1, rect.x, rect.y), v = at(yuv, 2, rect.x, rect.y);
  // One work plane serves all nine products: each channel is extracted once
  // and its later coefficients are reached by the ratios of successive ones.
  prim::copyChannel_C3C1(src, rgb.step, 0, w.p, w.step, roi);
  product(y, w, 0.299f, roi);
  product(u, w, -0.147f, roi);
  product(v, w, 0.615f, roi);
  // Each factor turns the previous coefficient into the next. For G, the work plane is scaled by
  // 0.587 and added to Y, then by -0.49233389 to give -0.289 G for U, then by 1.7820069 to give
  // -0.515 G for V.
  const float ratios[2][3] = {{0.587f, -0.49233389f, 1.7820069f}, {0.114f, 3.8245614f, -0.22935781f}};
  for (int c = 1; c <= 2; ++c) {
    prim::copyChannel_C3C1(src, rgb.step, c, w.p, w.step, roi);
    const View outs[3] = {y, u, v};
    for (int k = 0; k < 3; ++k) {
      prim::mulC_32f_I(ratios[c - 1][k], w.p, w.step, roi);
      prim::add_32f_I(w.p, w.step, outs[k].p, outs[k].step, roi);
    }
  }
  return 1;
}

int yuvToRGB_32f(const Plane3Buf<float>& yuv, PlaneBuf<float>& rgb, RoiRect rect) {
  if (!rectAccepted(rgb, yuv, rect)) return 0;
  if (rect.width == 0 || rect.height == 0) return 1;
  const RoiSize roi = makeRoiSize(rect.width, rect.height);
  PlaneBuf<float> work(rect.width, rect.height);
  float* dst = rgb.row(rect.y) + 3 * static_cast<std::ptrdiff_t>(rect.x);
  const View w = at(work);
  const CView y = at(yuv, 0, rect.x, rect.y), u = at(yuv, 1, rect.x, rect.y), v = at(yuv, 2, rect.x, rect.y);
  product(w, v, 1.140f, roi);  // R = Y + 1.140 V
  prim::add_32f_I(y.p, y.step, w.p, w.step, roi);
  prim::copyChannel_C1C3(w.p, w.step, dst, rgb.step, 0, roi);
  product(w, u, 2.032f, roi);  // B = Y + 2.032 U
  prim::add_32f_I(y.p, y.step, w.p, w.step, roi);
  prim::copyChannel_C1C3(w.p, w.step, dst, rgb.step, 2, roi);
  // The formula is factored so one work plane suffices; the effective V coefficient is 0.394 x
  // 1.4746193, about 0.581.
  product(w, v, 1.4746193f, roi);  // G = Y - 0.394 (U + 1.4746193 V)
  prim::add_32f_I(u.p, u.step, w.p, w.step, roi);
  prim::mulC_32f_I(-0.394f, w.p, w.step, roi);
  prim::add_32f_I(y.p, y.step, w.p, w.step, roi);
  prim::copyChannel_C1C3(w.p, w.step, dst, rgb.step, 1, roi);
  return 1;
}

int ycbcrToRGBInPlaceARGB_16u(uint16_t* frame, int32_t rowBytes, int32_t width, int32_t height) {
  return argbInPlace(frame, rowBytes, width, height, ycbcrToRGB_32f);
}
int rgbToYCbCrInPlaceARGB_16u(uint16_t* frame, int32_t rowBytes, int32_t width, int32_t height) {
  return argbInPlace(frame, rowBytes, width, height, rgbToYCbCr_32f);
}

int rgbImageToYUVPlanes3_16s(const PlaneBuf<int16_t>& rgb, Plane3Buf<int16_t>& yuv, RoiRect rect) {
  if (!rgb.holdsPixels()) return 0;
  PlaneBuf<float> rgbf;
  convertRGB_16u32f(rgb, rgbf);
  Plane3Buf<float> planes(rgb.width, rgb.height);
  // The planes are zeroed so pixels outside the rectangle narrow to 0; an empty image has no
  // planes to set.
  if (!planes.empty())
    for (int k = 0; k < 3; ++k) prim::set_C1(0.f, planes.plane[k], planes.step, makeRoiSize(planes.width, planes.height));
  // A rejected rectangle is the caller's failure, not an image of zeros.
  if (rgbToYUV_32f(rgbf, planes, rect) != 1) return 0;
  convertPlanes3_32f16s(planes, yuv);
  return 1;
}

namespace {

using ToShorts = int (*)(const PlaneBuf<float>&, PlaneBuf<int16_t>&);

int yuvPlanesToImage(const Plane3Buf<int16_t>& yuv, PlaneBuf<int16_t>& rgb, RoiRect rect, ToShorts toShorts) {
  if (!yuv.holdsPixels()) return 0;
  Plane3Buf<float> planes;
  convertPlanes3_16s32f(yuv, planes);
  PlaneBuf<float> image(yuv.width, yuv.height, 3);
  // Interleaved rows are cleared and capped as one plane three times as wide.
  const RoiSize samples = makeRoiSize(3 * yuv.width, yuv.height);
  if (!image.empty()) {
    prim::set_C1(0.f, image.data, image.step, samples);
    // A refused rectangle returns 0 before rgb is written.
    if (yuvToRGB_32f(planes, image, rect) != 1) return 0;
    // Only the top is capped here, at 32767; the lower limit is left to toShorts.
    prim::thresholdGT_I(32767.f, image.data, image.step, samples);
  }
  toShorts(image, rgb);
  return 1;
}

}  // namespace

int yuvPlanes3ToRGBImage_16s(const Plane3Buf<int16_t>& yuv, PlaneBuf<int16_t>& rgb, RoiRect rect) {
  return yuvPlanesToImage(yuv, rgb, rect, convertRGB_32f16s);
}
int yuvPlanes3ToRGBImage_16u(const Plane3Buf<int16_t>& yuv, PlaneBuf<int16_t>& rgb, RoiRect rect) {
  return yuvPlanesToImage(yuv, rgb, rect, convertRGB_32f16u);
}

int yuvToRGBInPlace_16s(int16_t* pixels, int32_t rowBytes, int32_t width, int32_t height) {
  if (!detail::frameUsable(pixels, rowBytes, width, height, 3, 2)) return 0;
  if (width == 0 || height == 0) return 1;
  const RoiSize roi = makeRoiSize(width, height);
  Plane3Buf<float> planes(width, height);
  PlaneBuf<int16_t> work(width, height);
  for (int k = 0; k < 3; ++k) {
    prim::copyChannel_C3C1(pixels, rowBytes, k, work.data, work.step, roi);
    prim::convert_16s32f(work.data, work.step, planes.plane[k], planes.step, roi);
  }
  PlaneBuf<float> image(width, height, 3);
  yuvToRGB_32f(planes, image, makeRoiRect(0, 0, roi));
  // The interleaved float image is narrowed straight into the caller's buffer, three samples a
  // pixel, with the primitive's saturation.
  prim::convert_32f16s(image.data, image.step, pixels, rowBytes, makeRoiSize(3 * width, height));
  return 1;
}

}  // namespace vx
