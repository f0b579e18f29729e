/*
 * Implements the separable float blur, its 1D kernels and the border strip copy. gaussianBlur_32f
 * sizes each pass with passTaps, fills a kernel with creatGaussian1D_32f, and runs a column pass
 * into a work image, then a row pass back into the image. The rows and columns the passes cannot
 * reach are copied across unfiltered. The strip copies share one checked template.
 */
#include "klenhlib/klbase/gauss_blur.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/prim/copy.h"
#include "platform/prim/filter_sep.h"

namespace {

constexpr int32_t kMaxTaps = 17;

// The test is in single precision so that a sigma of 0.4 runs no pass: the
// float nearest to 0.4 lies just above the decimal.
int32_t passTaps(float sigma, int32_t extra) {
  if (!(sigma > 0.4f)) return 0;
  const double fourSigma = 4.0 * static_cast<double>(sigma);
  if (fourSigma >= kMaxTaps) return kMaxTaps;  // also keeps infinities away from the integer conversion
  // n is always even, so the taps are odd within 5..17. Sigma 1.3 gives 4σ = 5.2 and n = 4, hence
  // 7 vertical and 5 horizontal taps.
  int32_t n = static_cast<int32_t>(fourSigma);
  n -= n % 2;
  return std::min(std::max(n + extra, 5), kMaxTaps);
}

// sigma^2 in single precision, 0 when the kernel cannot be built.
float kernelVariance(int32_t count, float sigma) {
  if (count <= 0 || !(sigma > 0.0f)) return 0.0f;
  // A tiny sigma such as 1e-30 squares to 0 in float, which refuses the kernel.
  const float s2 = sigma * sigma;
  return s2 > 0.0f ? s2 : 0.0f;
}

inline double gaussAt(int32_t i, int32_t half, float s2) {
  const double d = static_cast<double>(i) - static_cast<double>(half);
  return std::exp(-0.5 * d * d / static_cast<double>(s2));
}

template <class T, int N>
bool isWhole(const IMG<T, N>& img) {
  return img.data != nullptr && img.roi == img.data && img.roiWidth == img.width && img.roiHeight == img.height;
}

template <class T>
int32_t copyStrips(const GIMG<T>& s, GIMG<T>& d, int32_t top, int32_t bottom, int32_t left, int32_t right) {
  // All checks run before anything is copied.
  if (!isWhole(s) || !isWhole(d) || top < 0 || bottom < 0 || left < 0 || right < 0) return prim::kBadArgErr;
  const int32_t w = s.width, h = s.height;
  if (top > h || bottom > h || left > w || right > w || d.width < w || d.height < h) return prim::kSizeErr;
  // Each strip as (x, y, width, height).
  const prim::RoiRect strips[4] = {{0, 0, w, top}, {0, h - bottom, w, bottom}, {0, 0, left, h}, {w - right, 0, right, h}};
  // The corner blocks lie in both a row strip and a column strip, so they are copied twice with
  // the same values.
  for (const prim::RoiRect& r : strips) {
    if (r.width <= 0 || r.height <= 0) continue;
    d.status = prim::copy(s.pixel(r.x, r.y), s.stride, d.pixel(r.x, r.y), d.stride, {r.width, r.height});
  }
  return prim::kOk;
}

}  // namespace

int32_t gaussBlurTapsVertical(float sigma) { return passTaps(sigma, 3); }
int32_t gaussBlurTapsHorizontal(float sigma) { return passTaps(sigma, 1); }

int32_t creatGaussian1D_32f(float* k, int32_t count, float sigma) {
  const float s2 = kernelVariance(count, sigma);
  if (!k || s2 == 0.0f) return 0;
  const int32_t half = count / 2;
  // The sum is accumulated in float, and dividing by it makes the stored weights total about 1.
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    k[i] = static_cast<float>(gaussAt(i, half, s2));
    sum += k[i];
  }
  for (int32_t i = 0; i < count; ++i) k[i] = k[i] / sum;
  return 1;
}

int32_t creatGaussian1D_16s(int16_t* k, int32_t count, float sigma, int32_t scale) {
  const float s2 = kernelVariance(count, sigma);
  if (!k || s2 == 0.0f) return 0;
  const int32_t half = count / 2;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    // With count 3, sigma 1 and scale 256, the centre is 256 and each side is trunc(0.6065 * 256)
    // = 155, so the function returns 566.
    const double v = std::trunc(gaussAt(i, half, s2) * scale);
    k[i] = static_cast<int16_t>(std::min(std::max(v, -32768.0), 32767.0));
    sum += k[i];
  }
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, std::numeric_limits<int32_t>::min()),
                                                std::numeric_limits<int32_t>::max()));
}

int32_t gaussianBlur_32f(GIMG<float>& image, float sigmaX, float sigmaY) {
  const int32_t tapsV = gaussBlurTapsVertical(sigmaY), tapsH = gaussBlurTapsHorizontal(sigmaX);
  // This returns before any check, so an image that would be refused is still answered with 0 when
  // no pass runs.
  if (tapsV == 0 && tapsH == 0) return 0;
  if (!isWhole(image) || image.width <= 0 || image.height <= 0) return prim::kBadArgErr;
  const int32_t w = image.width, h = image.height;
  if (h < tapsV || w < tapsH) return prim::kSizeErr;

  GIMG<float> t(w, h);
  float kernel[kMaxTaps];
  int32_t rv = 0, rh = 0;

  if (tapsV > 0) {
    rv = tapsV / 2;
    creatGaussian1D_32f(kernel, tapsV, sigmaY);
    // The column filter writes rows rv..h - rv - 1 while reading every row. The top and bottom rv
    // rows go to t unfiltered.
    t.status = prim::filterColumn_32f(image.row(rv), image.stride, t.row(rv), t.stride, {w, h - 2 * rv}, kernel,
                                      tapsV, rv);
    t.status = prim::copy(image.row(0), image.stride, t.row(0), t.stride, {w, rv});
    t.status = prim::copy(image.row(h - rv), image.stride, t.row(h - rv), t.stride, {w, rv});
  } else {
    t.status = prim::copy(image.data, image.stride, t.data, t.stride, {w, h});
  }

  if (tapsH > 0) {
    rh = tapsH / 2;
    creatGaussian1D_32f(kernel, tapsH, sigmaX);
    // Columns rh..w - rh - 1 are filtered from t. The edge columns are copied from t, so they
    // carry only the vertical pass.
    image.status = prim::filterRow_32f(t.pixel(rh, 0), t.stride, image.pixel(rh, 0), image.stride, {w - 2 * rh, h},
                                       kernel, tapsH, rh);
    image.status = prim::copy(t.pixel(0, 0), t.stride, image.pixel(0, 0), image.stride, {rh, h});
    image.status = prim::copy(t.pixel(w - rh, 0), t.stride, image.pixel(w - rh, 0), image.stride, {rh, h});
  } else {
    image.status = prim::copy(t.roi, t.stride, image.roi, image.stride, {image.roiWidth, image.roiHeight});
  }
  // With sigma 1.3 on both axes, rv is 3 and rh is 2, so the function returns 3.
  return std::max(rv, rh);
}

int32_t copyBorderStrips_32f(const GIMG<float>& source, GIMG<float>& destination, int32_t top, int32_t bottom,
                             int32_t left, int32_t right) {
  return copyStrips(source, destination, top, bottom, left, right);
}

int32_t copyBorderStrips_16s(const GIMG<short>& source, GIMG<short>& destination, int32_t columns, int32_t rows) {
  return copyStrips(source, destination, rows, rows, columns, columns);
}

int32_t copyBorderStrips_16s(const GIMG<unsigned short>& source, GIMG<unsigned short>& destination, int32_t columns,
                             int32_t rows) {
  return copyStrips(source, destination, rows, rows, columns, columns);
}
