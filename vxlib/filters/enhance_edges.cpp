/*
 * Adapts caller pixel buffers of several sample types and layouts to EnhEdgeYUV, or to EnhEdge
 * alone for one channel. Each public entry packs its settings, checks the layout with screen,
 * reads samples through 64-bit byte offsets into float planes with its own input scale, filters,
 * and writes the image area back with its own output scale and clamp. sharpenSamples is the shared
 * read, sharpen, write path; sharpenRGB adds an RGB to YUV round trip, and sharpenChannel stages
 * one sample per pixel in an integer plane whose margin is replicated before scaling. Every read
 * and allocation comes before the first write to the caller's buffer.
 */
#include "filters/enhance_edges.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "colour/colour_convert.h"
#include "filters/enh_edge_yuv.h"
#include "planes/plane_border.h"
#include "planes/planebuf.h"
#include "platform/prim/convert.h"
#include "platform/prim/copy.h"

namespace vx {
namespace {

// The shifts are kept as integers; sharpen narrows every other field to float when it fills
// EnhEdgeYUV.
struct Settings {
  double detailWeight, eps, sigmaX, sigmaY, gain, chromaSigmaX, chromaSigmaY;
  int32_t shiftX, shiftY;
  double alignRadiusX, alignRadiusY, alignThreshold;
};

// double -> float without the undefined conversion of values beyond the
// float range: they become infinities.
float narrow(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  // NaN fails both comparisons and reaches this cast, so it stays NaN; 1e39 becomes +infinity
  // above.
  return static_cast<float>(v);
}

// Toward zero inside lo .. hi; NaN gives 0.
double truncInto(double v, double lo, double hi) {
  // Only NaN compares unequal to itself.
  if (v != v) return 0;
  if (v < lo) return lo;
  if (v > hi) return hi;
  // Example: truncInto(-3.7, 0, 255) gives 0, truncInto(254.9, 0, 255) gives 254, and +infinity
  // gives hi.
  return std::trunc(v);
}

// The caller's samples are reached through byte offsets in 64 bits and
// copied byte-wise, so odd strides and large images stay defined.
template <class T>
T load(const void* base, int64_t offset) {
  T v;
  // memcpy places no alignment requirement on the address, which odd strides or pixel steps can
  // leave unaligned.
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof(T));
  return v;
}
template <class T>
void store(void* base, int64_t offset, T v) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &v, sizeof(T));
}

// Where the samples of a pixel lie: pixel (x, y) sample k at
// y * rowBytes + x * pixelBytes + (k + first) * sampleBytes.
struct Layout {
  int64_t rowBytes, pixelBytes, sampleBytes, first;
  int64_t offset(int32_t x, int32_t y, int k) const {
    // rowBytes is 64-bit, so y * rowBytes is formed in 64 bits: y = 70000 with rowBytes = 40000
    // gives 2.8e9, beyond int32.
    return y * rowBytes + x * pixelBytes + (k + first) * sampleBytes;
  }
};

// Checks shared by every filter. Returns 1 when the call has something to
// do, 0 when it is refused and -1 when the image is empty (result 1).
int screen(const void* pixels, int32_t width, int32_t height, const Layout& l, int64_t samplesUsed) {
  if (width < 0 || height < 0) return 0;
  // Emptiness is tested before the pointer, so a null buffer of width 0 still counts as done.
  if (width == 0 || height == 0) return -1;
  if (pixels == nullptr || l.pixelBytes < samplesUsed * l.sampleBytes) return 0;
  // Rows must not overlap (one row cannot overlap itself).
  const int64_t rowSpan = (width - 1) * l.pixelBytes + (l.first + samplesUsed) * l.sampleBytes;
  // One row needs no stride, so with height 1 any rowBytes passes.
  if (height > 1 && l.rowBytes < rowSpan) return 0;
  return 1;
}

int32_t paddedSize(int32_t n, int32_t margin) {
  // Summed in 64 bits: width 2147483640 with margin 8 exceeds int32 and throws before anything is
  // allocated.
  const int64_t v = int64_t(n) + 2 * int64_t(margin);
  if (v > std::numeric_limits<int32_t>::max()) throw MemoryException();
  return static_cast<int32_t>(v);
}

// Three planes padded by margin on every side; at() takes image coordinates, so image pixel (0, 0)
// is stored at (margin, margin).
struct Planes {
  std::array<PlaneBuf<float>, 3> p;
  int32_t margin;
  Planes(int32_t w, int32_t h, int32_t m) : margin(m) {
    for (PlaneBuf<float>& q : p) q.resize(paddedSize(w, m), paddedSize(h, m));
  }
  float& at(int k, int32_t x, int32_t y) { return p[k].at(x + margin, y + margin); }
};

constexpr float kEpsFloor = 0.00001f;

void sharpen(Planes& planes, const Settings& s) {
  // Every margin sample, corners included, repeats its nearest image pixel:
  // replicateBorder_32f leaves its corner blocks as copies of margin that is
  // not filled yet.
  const int32_t m = planes.margin;
  if (m > 0)
    for (PlaneBuf<float>& q : planes.p) detail::replicateRaw(q.data, q.step, q.width, q.height, m, m, m, m, true);
  // A fresh object per call: limit 1000 and scales 1 come from the defaults, and shifts clamped by
  // an earlier call cannot carry over.
  EnhEdgeYUV e;
  e.edge.detailWeight = narrow(s.detailWeight);
  // A positive eps is taken as it stands (finer than EnhEdge's own floor);
  // 0, a negative eps or NaN would divide a flat region's zero range by
  // zero or less, so they take that floor.
  const float eps = narrow(s.eps);
  e.edge.eps = eps > 0.f ? eps : kEpsFloor;
  e.edge.sigmaX = narrow(s.sigmaX);
  e.edge.sigmaY = narrow(s.sigmaY);
  e.edge.gain = narrow(s.gain);
  e.chromaSigmaX = narrow(s.chromaSigmaX);
  e.chromaSigmaY = narrow(s.chromaSigmaY);
  // Passed unclamped; EnhEdgeYUV::process clamps them to -7 .. 7.
  e.shiftX = s.shiftX;
  e.shiftY = s.shiftY;
  e.alignRadiusX = narrow(s.alignRadiusX);
  e.alignRadiusY = narrow(s.alignRadiusY);
  e.alignThreshold = narrow(s.alignThreshold);
  // The result is not used; a refused call leaves the planes as they were read, and the caller
  // still gets them written back.
  e.process(planes.p[0], planes.p[1], planes.p[2]);
}

// The common road: read (scaled) into the planes, sharpen, write back.
// read(x, y, k) gives the scaled float; write(x, y, k, v) stores plane
// value v.
template <class Read, class Write>
int sharpenSamples(int32_t width, int32_t height, int32_t margin, const Settings& s, Read read, Write write) {
  // Margin samples are not read here; sharpen fills them by replication.
  Planes planes(width, height, margin);
  for (int k = 0; k < 3; ++k)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) planes.at(k, x, y) = read(x, y, k);
  sharpen(planes, s);
  // Writes run pixel by pixel, all three samples of a pixel together, after sharpen has finished
  // with the planes.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) write(x, y, k, planes.at(k, x, y));
  return 1;
}

template <class Sample>
int sharpenRGB(void* pixels, int32_t strideSamples, int32_t width, int32_t height, const Settings& s) {
  const Layout l{int64_t(strideSamples) * int64_t(sizeof(Sample)), 3 * int64_t(sizeof(Sample)), sizeof(Sample), 0};
  // A negative stride is refused here even for one row, where screen would not test it.
  if (strideSamples < 0) return 0;
  const int ok = screen(pixels, width, height, l, 3);
  // screen's -1 (empty image) becomes result 1, its 0 stays a refusal.
  if (ok <= 0) return ok < 0 ? 1 : 0;
  constexpr bool wide = sizeof(Sample) == 2;
  const float inScale = wide ? 1.f / 32768.f : 1.f / 256.f;
  const float outScale = wide ? 32768.f : 256.f;
  // Results are truncated into 0 .. 32767 for 16-bit samples, though they are read as unsigned up
  // to 65535.
  const double top = wide ? 32767 : 255;

  const RoiRect all = makeRoiRect(0, 0, makeRoiSize(width, height));
  PlaneBuf<float> rgb(width, height, 3);
  Plane3Buf<float> yuv(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) rgb.row(y)[3 * x + k] = static_cast<float>(load<Sample>(pixels, l.offset(x, y, k)));
  // The colour conversion works on unscaled sample values; the input scale is applied only to the
  // planes handed to sharpen.
  rgbToYUV_32f(rgb, yuv, all);
  Planes planes(width, height, 0);
  for (int k = 0; k < 3; ++k)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) planes.at(k, x, y) = yuv.at(k, x, y) * inScale;
  sharpen(planes, s);
  for (int k = 0; k < 3; ++k)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) yuv.at(k, x, y) = planes.at(k, x, y);
  yuvToRGB_32f(yuv, rgb, all);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        const float v = rgb.row(y)[3 * x + k] * outScale;
        // Example, 8-bit: 0.5 becomes 128, 1.2 becomes 307.2 and is clamped to 255, a negative
        // value becomes 0.
        store<Sample>(pixels, l.offset(x, y, k), static_cast<Sample>(truncInto(v, 0, top)));
      }
  return 1;
}

template <class Sample>
int sharpenARGB(void* pixels, int32_t strideBytes, int32_t width, int32_t height, const Settings& s) {
  // first = 1 skips sample 0 of each pixel, so samples 1, 2, 3 become planes 0, 1, 2 and sample 0
  // is never read or written.
  const Layout l{strideBytes, 4 * int64_t(sizeof(Sample)), sizeof(Sample), 1};
  const int ok = screen(pixels, width, height, l, 3);
  if (ok <= 0) return ok < 0 ? 1 : 0;
  constexpr bool wide = sizeof(Sample) == 2;
  const float inScale = wide ? static_cast<float>(1.0 / 32768.0) : static_cast<float>(1.0 / 255.0);
  const float outScale = 1.f / inScale;  // 254.99998 for bytes
  return sharpenSamples(
      width, height, 8, s,
      [&](int32_t x, int32_t y, int k) {
        return static_cast<float>(load<Sample>(pixels, l.offset(x, y, k))) * inScale;
      },
      [&](int32_t x, int32_t y, int k, float v) {
        float out = v * outScale;
        // 16-bit results never exceed 32768: 1.5 becomes 49152 and then 32768, though
        // saturateRound would allow 65535.
        if (wide && out > 32768.f) out = 32768.f;
        store<Sample>(pixels, l.offset(x, y, k),
                      prim::saturateRound<Sample>(out, 0.f, static_cast<float>(std::numeric_limits<Sample>::max())));
      });
}

template <class Sample>
int sharpenChannel(void* first, int32_t samplesPerPixel, int32_t strideBytes, int32_t width, int32_t height,
                   double detailWeight, double eps, double sigmaX, double sigmaY, double gain) {
  // samplesPerPixel only sets the pixel step; only sample 0 of each pixel is read and written.
  if (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4) return 0;
  const Layout l{strideBytes, samplesPerPixel * int64_t(sizeof(Sample)), sizeof(Sample), 0};
  const int ok = screen(first, width, height, l, 1);
  if (ok <= 0) return ok < 0 ? 1 : 0;
  constexpr bool wide = sizeof(Sample) == 2;
  constexpr int32_t kMargin = 8;
  const int32_t pw = paddedSize(width, kMargin), ph = paddedSize(height, kMargin);
  // 16-bit samples are kept in a short plane bit for bit (the border helper
  // takes shorts) and read back as unsigned.
  using Stored = std::conditional_t<wide, int16_t, uint8_t>;
  PlaneBuf<float> S(pw, ph), D(pw, ph);
  PlaneBuf<Stored> I(pw, ph);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      I.at(x + kMargin, y + kMargin) = static_cast<Stored>(load<Sample>(first, l.offset(x, y, 0)));
  if constexpr (wide)
    replicateBorder_16s(I, kMargin, kMargin, kMargin, kMargin);
  else
    replicateBorder_8u(I, kMargin, kMargin, kMargin, kMargin);
  // Full-scale 65535 becomes about 2.0 under 1/32768, while 255 becomes 1.0 under 1/255.
  const float inScale = wide ? 1.f / 32768.f : static_cast<float>(1.0 / 255.0);
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) S.at(x, y) = static_cast<float>(static_cast<Sample>(I.at(x, y))) * inScale;

  EnhEdge edge(narrow(sigmaX), narrow(sigmaY), narrow(eps), 1.0, 1.0);
  edge.detailWeight = narrow(detailWeight);
  edge.gain = narrow(gain);
  // With both scales 1 no resampling happens, so D keeps the padded layout and the image sits at
  // (8, 8) in it.
  edge.process(S, D);

  const float outScale = wide ? 32768.f : 255.f;
  const float top = static_cast<float>(std::numeric_limits<Sample>::max());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      float v = D.at(x + kMargin, y + kMargin) * outScale;
      if (wide && v > 32768.f) v = 32768.f;
      // Results go into the staging plane first, so the caller's buffer is written only by the
      // loop below.
      I.at(x + kMargin, y + kMargin) = static_cast<Stored>(prim::saturateRound<Sample>(v, 0.f, top));
    }
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      store<Sample>(first, l.offset(x, y, 0), static_cast<Sample>(I.at(x + kMargin, y + kMargin)));
  return 1;
}

// Three signed samples a pixel, packed (the 16- and 32-bit filters): scale
// 1/65536 in, 65536 out, truncated into lo .. hi.
template <class T>
int sharpenTriples(T* pixels, int32_t strideBytes, int32_t width, int32_t height, int32_t margin, const Settings& s,
                   double lo, double hi) {
  const Layout l{strideBytes, 3 * int64_t(sizeof(T)), sizeof(T), 0};
  const int ok = screen(pixels, width, height, l, 3);
  if (ok <= 0) return ok < 0 ? 1 : 0;
  return sharpenSamples(
      width, height, margin, s,
      [&](int32_t x, int32_t y, int k) {
        // Example: 16384 reads as 0.25; int16 values span about -0.5 .. 0.5 and int32 values far
        // more.
        return static_cast<float>(load<T>(pixels, l.offset(x, y, k))) * (1.f / 65536.f);
      },
      [&](int32_t x, int32_t y, int k, float v) {
        // The product is formed in float before widening to double, then clamped into lo .. hi.
        store<T>(pixels, l.offset(x, y, k), static_cast<T>(truncInto(double(v * 65536.f), lo, hi)));
      });
}

}  // namespace

int enhanceEdgesRGB(int32_t is16, void* pixels, int32_t strideSamples, int32_t width, int32_t height,
                    double detailWeight, double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX,
                    double chromaSigmaY, int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY,
                    double alignThreshold) {
  // Aggregate order must match the field order of Settings, with the two shifts between
  // chromaSigmaY and alignRadiusX.
  const Settings s{detailWeight, eps,    sigmaX, sigmaY,       gain,         chromaSigmaX,
                   chromaSigmaY, shiftX, shiftY, alignRadiusX, alignRadiusY, alignThreshold};
  return is16 != 0 ? sharpenRGB<uint16_t>(pixels, strideSamples, width, height, s)
                   : sharpenRGB<uint8_t>(pixels, strideSamples, width, height, s);
}

int enhanceEdges_16s(int16_t* pixels, int32_t strideBytes, int32_t width, int32_t height, double detailWeight,
                     double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX, double chromaSigmaY,
                     int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY, double alignThreshold) {
  const Settings s{detailWeight, eps,    sigmaX, sigmaY,       gain,         chromaSigmaX,
                   chromaSigmaY, shiftX, shiftY, alignRadiusX, alignRadiusY, alignThreshold};
  // No margin, and -32768 is never written back: the bound is -32767.
  return sharpenTriples(pixels, strideBytes, width, height, 0, s, -32767, 32767);
}

int enhanceEdges_32s(int32_t* pixels, int32_t strideBytes, int32_t width, int32_t height, double detailWeight,
                     double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX, double chromaSigmaY,
                     int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY, double alignThreshold) {
  const Settings s{detailWeight, eps,    sigmaX, sigmaY,       gain,         chromaSigmaX,
                   chromaSigmaY, shiftX, shiftY, alignRadiusX, alignRadiusY, alignThreshold};
  // The int32 variant uses an 8-pixel replicated margin and the full int32 range as its clamp.
  return sharpenTriples(pixels, strideBytes, width, height, 8, s, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
}

int enhanceEdges_8u(uint8_t* pixels, int32_t pixelStep, int32_t strideBytes, int32_t width, int32_t height,
                    double detailWeight, double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX,
                    double chromaSigmaY, int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY,
                    double alignThreshold) {
  const Settings s{detailWeight, eps,    sigmaX, sigmaY,       gain,         chromaSigmaX,
                   chromaSigmaY, shiftX, shiftY, alignRadiusX, alignRadiusY, alignThreshold};
  // pixelStep is the pixel size in bytes and samples are consecutive bytes, so screen needs
  // pixelStep of at least 3.
  const Layout l{strideBytes, pixelStep, 1, 0};
  const int ok = screen(pixels, width, height, l, 3);
  if (ok <= 0) return ok < 0 ? 1 : 0;
  // 1/255.1 is rounded to float; the exact double product below relies on that rounded value.
  const float inScale = static_cast<float>(1.0 / 255.1), outScale = 255.1f;
  return sharpenSamples(
      width, height, 0, s,
      [&](int32_t x, int32_t y, int k) { return static_cast<float>(pixels[l.offset(x, y, k)]) * inScale; },
      [&](int32_t x, int32_t y, int k, float v) {
        // The product of the two single-precision values is taken exactly
        // and truncated: it lies just below the sample for most samples.
        pixels[l.offset(x, y, k)] = static_cast<uint8_t>(truncInto(double(v) * double(outScale), 0, 255));
      });
}

int enhanceEdgesARGB(int32_t type, void* pixels, int32_t strideBytes, int32_t width, int32_t height,
                     double detailWeight, double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX,
                     double chromaSigmaY, int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY,
                     double alignThreshold) {
  const Settings s{detailWeight, eps,    sigmaX, sigmaY,       gain,         chromaSigmaX,
                   chromaSigmaY, shiftX, shiftY, alignRadiusX, alignRadiusY, alignThreshold};
  if (type == 0) return sharpenARGB<uint8_t>(pixels, strideBytes, width, height, s);
  if (type == 1) return sharpenARGB<uint16_t>(pixels, strideBytes, width, height, s);
  // Any type other than 0 or 1 is refused without touching the buffer.
  return 0;
}

int enhanceEdgesChannel(int32_t type, void* firstSample, int32_t samplesPerPixel, int32_t strideBytes, int32_t width,
                        int32_t height, double detailWeight, double eps, double sigmaX, double sigmaY, double gain) {
  if (type == 0)
    return sharpenChannel<uint8_t>(firstSample, samplesPerPixel, strideBytes, width, height, detailWeight, eps, sigmaX,
                                   sigmaY, gain);
  if (type == 1)
    return sharpenChannel<uint16_t>(firstSample, samplesPerPixel, strideBytes, width, height, detailWeight, eps, sigmaX,
                                    sigmaY, gain);
  // Any type other than 0 or 1 is refused, and the buffer stays unchanged.
  return 0;
}

}  // namespace vx
