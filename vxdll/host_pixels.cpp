// Every per-pixel step is one primitive over a whole channel: channel copies
// between the interleaved buffer and a one-channel transfer image, conversion
// between integer samples and float, constant multiply and add, and the upper
// threshold of the 16-bit host range. 16-bit samples always travel in an
// unsigned type, so the host's white 32768 survives every road.
#include "vxdll/host_pixels.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "klenhlib/border.h"
#include "platform/prim/arith.h"
#include "platform/prim/channel_copy.h"
#include "platform/prim/convert.h"
#include "platform/prim/copy.h"
#include "platform/prim/threshold_gt.h"
#include "vxdll/pixel_formats.h"

namespace {

using kl::kHostWhite16;

// Where the samples of a format sit in a pixel.
using Layout = kl::PixelFormatInfo;

// Copies the format's layout into `l` only when the format is known and has exactly `colours`
// colour samples; an unknown code or a colour/grey mismatch returns false and leaves `l`
// untouched.
bool layoutOf(int32_t format, int32_t colours, Layout& l) {
  const Layout* f = kl::pixelFormatInfo(format);
  if (!f || f->colours != colours) return false;
  l = *f;
  return true;
}
// Colour formats have three colour samples and grey ones one, so each public call can accept one
// family and refuse the other.
bool colourLayout(int32_t format, Layout& l) { return layoutOf(format, 3, l); }
bool greyLayout(int32_t format, Layout& l) { return layoutOf(format, 1, l); }

// Overloaded on the sample type, so readSamples, writeSamples and the interleaved templates pick
// the 8-bit or 16-bit conversion from `S` alone.
prim::Status toFloat(const uint8_t* s, int32_t ss, float* d, int32_t ds, prim::RoiSize r) { return prim::convert_8u32f(s, ss, d, ds, r); }
prim::Status toFloat(const uint16_t* s, int32_t ss, float* d, int32_t ds, prim::RoiSize r) { return prim::convert_16u32f(s, ss, d, ds, r); }
prim::Status fromFloat(const float* s, int32_t ss, uint8_t* d, int32_t ds, prim::RoiSize r) { return prim::convert_32f8u(s, ss, d, ds, r); }
prim::Status fromFloat(const float* s, int32_t ss, uint16_t* d, int32_t ds, prim::RoiSize r) { return prim::convert_32f16u(s, ss, d, ds, r); }

// 16-bit results above the host's white become white; 8-bit ones are already
// in range.
prim::Status limitToHostRange(uint8_t*, int32_t, prim::RoiSize) { return prim::kOk; }
// The clamp runs after the float-to-16-bit conversion, which saturates at 65535, so any value
// between 32769 and 65535 ends up as the host's white.
prim::Status limitToHostRange(uint16_t* p, int32_t step, prim::RoiSize r) { return prim::thresholdGT_I<uint16_t>(kHostWhite16, p, step, r); }

// One float destination or source: pixels, row step and the status slot of
// the image it belongs to (null for plain buffers, whose statuses are dropped).
struct FloatPlane {
  // `step` is the row step in bytes, the form the primitives take.
  float* data;
  int32_t step;
  int32_t* status;
  // A null `status` drops the result, which is how plain caller buffers are written.
  void record(prim::Status s) const {
    if (status) *status = s;
  }
};

// Pointing at (x, y) lets a read land inside the plane, leaving a `left` x `top` margin for
// padBorder_32f to fill.
FloatPlane planeAt(GIMG<float>& p, int32_t x, int32_t y) { return {p.pixel(x, y), p.stride, &p.status}; }

// Reads `size` pixels starting at `first` into the planes (one per colour
// sample of the layout); one-sample layouts convert straight, the others go
// through one transfer image that serves all channels.
template <class S>
void readSamples(const Layout& l, const unsigned char* first, int32_t rowBytes, const FloatPlane* planes, int count,
                 prim::RoiSize size) {
  // Grey layouts have one sample per pixel, so the buffer converts straight; colour layouts first
  // pull sample `l.first + c` out of the interleaved pixels.
  const S* src = reinterpret_cast<const S*>(first);
  if (l.samples == 1) {
    planes[0].record(toFloat(src, rowBytes, planes[0].data, planes[0].step, size));
    return;
  }
  // One transfer image of the region's size serves every channel in turn; its status is
  // overwritten by each copy.
  GIMG<S> transfer(size.width, size.height);
  for (int c = 0; c < count; ++c) {
    transfer.status = prim::copyChannel_CnC1(src, rowBytes, l.samples, l.first + c, transfer.data, transfer.stride, size);
    planes[c].record(toFloat(transfer.data, transfer.stride, planes[c].data, planes[c].step, size));
  }
}

// Scales the planes by the layout's factor and writes them into `size` pixels
// starting at `first`.
template <class S>
void writeSamples(const Layout& l, const FloatPlane* planes, int count, prim::RoiSize size, unsigned char* first,
                  int32_t rowBytes) {
  // The planes are scaled in place before conversion, because the conversion rounds and saturates
  // integer-range values. This is why the writers leave the planes multiplied by 256 or 32768.
  for (int c = 0; c < count; ++c)
    planes[c].record(prim::mulC_32f_I(l.writeScale(), planes[c].data, planes[c].step, size));
  S* dst = reinterpret_cast<S*>(first);
  if (l.samples == 1) {
    fromFloat(planes[0].data, planes[0].step, dst, rowBytes, size);
    limitToHostRange(dst, rowBytes, size);
    return;
  }
  // Each channel is converted and clamped in the transfer image, then scattered into its sample
  // slot; sample 0 of the four-sample formats is never written.
  GIMG<S> transfer(size.width, size.height);
  for (int c = 0; c < count; ++c) {
    fromFloat(planes[c].data, planes[c].step, transfer.data, transfer.stride, size);
    limitToHostRange(transfer.data, transfer.stride, size);
    transfer.status = prim::copyChannel_C1Cn(transfer.data, transfer.stride, dst, rowBytes, l.samples, l.first + c, size);
  }
}

// v * s, then + 0.49 s when `offset`, over the whole plane.
void scaleRead(const Layout& l, GIMG<float>& p, bool offset) {
  // Scaling covers the whole plane after padding; padding only repeats read values, so every
  // padded pixel gets the same mapping as its source.
  const prim::RoiSize all{p.width, p.height};
  p.status = prim::mulC_32f_I(l.readScale(), p.data, p.stride, all);
  if (offset) p.status = prim::addC_32f_I(l.readOffset(), p.data, p.stride, all);
}

// `planes[0]` is tested for null at c = 0 before any later pass compares against its size.
bool sameSizePlanes(GIMG<float>* const* planes, int count) {
  for (int c = 0; c < count; ++c)
    if (!planes[c] || planes[c]->width != planes[0]->width || planes[c]->height != planes[0]->height) return false;
  return true;
}

// `y` and `x` are 64-bit, so `y * rowBytes` is computed in int64 and does not wrap for tall images
// with long rows.
const unsigned char* addressOf(const void* pixels, int32_t rowBytes, int64_t x, int64_t y, int32_t pixelBytes) {
  return static_cast<const unsigned char*>(pixels) + y * rowBytes + x * pixelBytes;
}

// Fills the planes (all of one size w x h) from the region at (x, y) of the
// image: the part inside the image is read at its place, the rest repeats the
// nearest pixel read. False, nothing touched, when the region misses the image.
bool readRegion(const Layout& l, const void* pixels, int32_t rowBytes, int32_t imageWidth, int32_t imageHeight,
                int32_t x, int32_t y, GIMG<float>* const* planes, int count, bool offset) {
  // Intersection of the requested region with the image, in 64-bit so that `x + w` cannot
  // overflow. Example: x = -3, w = 10, imageWidth = 5 gives x0 = 0, x1 = 5, left = 3, right = 2
  // and a part 5 wide.
  const int64_t w = planes[0]->width, h = planes[0]->height;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + w, imageWidth), y1 = std::min<int64_t>(int64_t(y) + h, imageHeight);
  // The checks come before any write, so a miss or a null buffer leaves the planes as they were.
  if (!pixels || x0 >= x1 || y0 >= y1) return false;
  const int32_t left = static_cast<int32_t>(x0 - x), top = static_cast<int32_t>(y0 - y);
  const int32_t right = static_cast<int32_t>(x + w - x1), bottom = static_cast<int32_t>(y + h - y1);
  const prim::RoiSize part{static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};

  // Three slots is the most any caller passes; `count` is 3 or 1.
  FloatPlane dst[3];
  for (int c = 0; c < count; ++c) dst[c] = planeAt(*planes[c], left, top);
  const unsigned char* first = addressOf(pixels, rowBytes, x0, y0, l.pixelBytes());
  // The 16-bit road reads through uint16_t so that 32768 keeps its value; the 8-bit road uses
  // uint8_t.
  if (l.wide())
    readSamples<uint16_t>(l, first, rowBytes, dst, count, part);
  else
    readSamples<uint8_t>(l, first, rowBytes, dst, count, part);
  for (int c = 0; c < count; ++c) {
    GIMG<float>& p = *planes[c];
    // The ROI is reset so that padding and scaling see the whole plane, not just the part just
    // read.
    p.resetROI();
    // Padding happens only when the region reaches past an image edge; the margins are filled with
    // the nearest read pixel.
    if (left || top || right || bottom) p.status = padBorder_32f(p, left, top, right, bottom);
    scaleRead(l, p, offset);
  }
  return true;
}

template <class S>
void writeFromPlanes(const Layout& l, GIMG<float>* const* planes, int count, void* pixels, int32_t rowBytes) {
  // Writing always starts at the plane's origin and covers plane 0's full size; the caller places
  // `pixels` at the target pixel.
  FloatPlane src[3];
  for (int c = 0; c < count; ++c) src[c] = planeAt(*planes[c], 0, 0);
  writeSamples<S>(l, src, count, {planes[0]->width, planes[0]->height}, static_cast<unsigned char*>(pixels), rowBytes);
}

// The layout's width decides the sample type, the same way as readRegion.
void writePlanes(const Layout& l, GIMG<float>* const* planes, int count, void* pixels, int32_t rowBytes) {
  if (l.wide())
    writeFromPlanes<uint16_t>(l, planes, count, pixels, rowBytes);
  else
    writeFromPlanes<uint8_t>(l, planes, count, pixels, rowBytes);
}

// Resetting each ROI first makes the zero fill cover every pixel, including any margin earlier
// reads left.
void zeroPlanes(HostPlanes& planes) {
  for (auto& p : planes) {
    p->resetROI();
    p->status = prim::set_C1(0.0f, p->data, p->stride, {p->width, p->height});
  }
}

// Interleaved float image <-> buffer. Three-sample layouts convert straight;
// four-sample ones pass each channel through a one-channel and a
// three-channel transfer image.
template <class S>
void readInterleaved(const Layout& l, const unsigned char* first, int32_t rowBytes, IMG3<float>& image) {
  // An interleaved float image is handled as rows of width * 3 samples, so the conversion and
  // arithmetic treat the three channels as one plane.
  const prim::RoiSize size{image.width, image.height};
  const prim::RoiSize samples{image.width * 3, image.height};
  // Three-sample layouts already match the image's interleave and convert at once. Four-sample
  // ones are regrouped, each channel going through `one` into its slot in `three`, then converted
  // together.
  if (l.samples == 3) {
    image.status = toFloat(reinterpret_cast<const S*>(first), rowBytes, image.data, image.stride, samples);
  } else {
    GIMG<S> one(size.width, size.height);
    IMG3<S> three(size.width, size.height);
    for (int c = 0; c < 3; ++c) {
      one.status = prim::copyChannel_CnC1(reinterpret_cast<const S*>(first), rowBytes, l.samples, l.first + c, one.data, one.stride, size);
      three.status = prim::copyChannel_C1Cn(one.data, one.stride, three.data, three.stride, 3, c, size);
    }
    image.status = toFloat(three.data, three.stride, image.data, image.stride, samples);
  }
  // Unlike the clipped readers, this always adds the 0.49 * s offset.
  image.status = prim::mulC_32f_I(l.readScale(), image.data, image.stride, samples);
  image.status = prim::addC_32f_I(l.readOffset(), image.data, image.stride, samples);
}

template <class S>
void writeInterleaved(const Layout& l, IMG3<float>& image, unsigned char* first, int32_t rowBytes) {
  const prim::RoiSize size{image.width, image.height};
  const prim::RoiSize samples{image.width * 3, image.height};
  // The image is left scaled, as with the plane writers.
  image.status = prim::mulC_32f_I(l.writeScale(), image.data, image.stride, samples);
  S* dst = reinterpret_cast<S*>(first);
  if (l.samples == 3) {
    fromFloat(image.data, image.stride, dst, rowBytes, samples);
    limitToHostRange(dst, rowBytes, samples);
    return;
  }
  IMG3<S> three(size.width, size.height);
  GIMG<S> one(size.width, size.height);
  // The whole image is converted and clamped once; the loop then only moves samples, skipping
  // sample 0 of the destination.
  three.status = fromFloat(image.data, image.stride, three.data, three.stride, samples);
  three.status = limitToHostRange(three.data, three.stride, samples);
  for (int c = 0; c < 3; ++c) {
    one.status = prim::copyChannel_CnC1(three.data, three.stride, 3, c, one.data, one.stride, size);
    one.status = prim::copyChannel_C1Cn(one.data, one.stride, dst, rowBytes, l.samples, l.first + c, size);
  }
}

}  // namespace

// Grey formats give 0 here even though they have a byte size.
int32_t bytesPerPixel(int32_t format) {
  Layout l;
  return colourLayout(format, l) ? l.pixelBytes() : 0;
}

int32_t channelsOfFormat(int32_t format) {
  Layout l;
  if (colourLayout(format, l)) return 3;
  if (greyLayout(format, l)) return 1;
  return 0;
}

// Accepts both families and refuses only unknown codes with null.
const unsigned char* pixelAddress(int32_t format, const void* pixels, int32_t rowBytes, int32_t x, int32_t y) {
  Layout l;
  if (!colourLayout(format, l) && !greyLayout(format, l)) return nullptr;
  return addressOf(pixels, rowBytes, x, y, l.pixelBytes());
}

// Delegates to the const form and restores mutability for writers.
unsigned char* pixelAddress(int32_t format, void* pixels, int32_t rowBytes, int32_t x, int32_t y) {
  return const_cast<unsigned char*>(pixelAddress(format, static_cast<const void*>(pixels), rowBytes, x, y));
}

int32_t readHostRegion(int32_t format, const void* pixels, int32_t rowBytes, int32_t imageWidth,
                       int32_t imageHeight, int32_t x, int32_t y, int32_t width, int32_t height, HostPlanes& planes) {
  // A missing or differently sized plane is released before its replacement is made, so the old
  // and new plane are never held together.
  for (auto& p : planes)
    if (!p || p->width != width || p->height != height) {
      p.reset();
      p = std::make_unique<GIMG<float>>(width, height);
    }
  GIMG<float>* const raw[3] = {planes[0].get(), planes[1].get(), planes[2].get()};
  Layout l;
  // A wrong format or a region wholly outside the image gives zeroed planes, not an error; the
  // count 3 is returned either way.
  if (!colourLayout(format, l) || !readRegion(l, pixels, rowBytes, imageWidth, imageHeight, x, y, raw, 3, true))
    zeroPlanes(planes);
  return 3;
}

// The image is taken to be exactly the planes' size at `first`, so nothing is clipped or padded.
int32_t readHostPixels(int32_t format, const void* first, int32_t rowBytes, GIMG<float>* const planes[3]) {
  Layout l;
  if (!colourLayout(format, l) || !sameSizePlanes(planes, 3)) return 0;
  return readRegion(l, first, rowBytes, planes[0]->width, planes[0]->height, 0, 0, planes, 3, true) ? 1 : 0;
}

// `offset` false is what makes this reader leave out the 0.49 * s term.
int32_t readHostRegionClipped(int32_t format, const void* pixels, int32_t rowBytes, int32_t imageWidth,
                              int32_t imageHeight, int32_t x, int32_t y, GIMG<float>* const planes[3]) {
  Layout l;
  if (!colourLayout(format, l) || !sameSizePlanes(planes, 3)) return 0;
  return readRegion(l, pixels, rowBytes, imageWidth, imageHeight, x, y, planes, 3, false) ? 1 : 0;
}

int32_t readHostGray(int32_t format, const void* pixels, int32_t rowBytes, GIMG<float>& plane) {
  Layout l;
  if (!greyLayout(format, l)) return 0;
  GIMG<float>* const one[1] = {&plane};
  // The plane's own size stands as the image, so the region starts at the buffer's first pixel.
  readRegion(l, pixels, rowBytes, plane.width, plane.height, 0, 0, one, 1, true);
  return 1;
}

int32_t readHostGrayClipped(int32_t format, const void* pixels, int32_t rowBytes, int32_t imageWidth,
                            int32_t imageHeight, int32_t x, int32_t y, GIMG<float>& plane) {
  Layout l;
  if (!greyLayout(format, l)) return 0;
  GIMG<float>* const one[1] = {&plane};
  // Unlike readHostGray, a region that misses the image returns 0 here.
  return readRegion(l, pixels, rowBytes, imageWidth, imageHeight, x, y, one, 1, false) ? 1 : 0;
}

int32_t writeHostRGB(GIMG<float>* const planes[3], int32_t format, void* pixels, int32_t rowBytes) {
  Layout l;
  if (!colourLayout(format, l) || !sameSizePlanes(planes, 3)) return 0;
  writePlanes(l, planes, 3, pixels, rowBytes);
  return 1;
}

int32_t writeHostGray(GIMG<float>& plane, int32_t format, void* pixels, int32_t rowBytes) {
  Layout l;
  if (!greyLayout(format, l)) return 0;
  GIMG<float>* const one[1] = {&plane};
  writePlanes(l, one, 1, pixels, rowBytes);
  return 1;
}

int32_t writeHostRGBBuffers(float* const buffers[3], const int32_t steps[3], prim::RoiSize size, int32_t format,
                            void* pixels, int32_t rowBytes) {
  Layout l;
  if (!colourLayout(format, l)) return 0;
  // Null status slots, since bare buffers have no image to record into.
  const FloatPlane src[3] = {{buffers[0], steps[0], nullptr}, {buffers[1], steps[1], nullptr}, {buffers[2], steps[2], nullptr}};
  auto* first = static_cast<unsigned char*>(pixels);
  if (l.wide())
    writeSamples<uint16_t>(l, src, 3, size, first, rowBytes);
  else
    writeSamples<uint8_t>(l, src, 3, size, first, rowBytes);
  return 1;
}

int32_t readHostRGB3(int32_t format, const void* pixels, int32_t rowBytes, int32_t x, int32_t y, IMG3<float>& image) {
  Layout l;
  if (!colourLayout(format, l)) return 0;
  // No clipping: the caller keeps image.width x image.height from (x, y) inside the buffer.
  const unsigned char* first = addressOf(pixels, rowBytes, x, y, l.pixelBytes());
  if (l.wide())
    readInterleaved<uint16_t>(l, first, rowBytes, image);
  else
    readInterleaved<uint8_t>(l, first, rowBytes, image);
  return 1;
}

int32_t writeHostRGB3(IMG3<float>& image, int32_t format, void* pixels, int32_t rowBytes) {
  Layout l;
  if (!colourLayout(format, l)) return 0;
  auto* first = static_cast<unsigned char*>(pixels);
  if (l.wide())
    writeInterleaved<uint16_t>(l, image, first, rowBytes);
  else
    writeInterleaved<uint8_t>(l, image, first, rowBytes);
  return 1;
}

// The images exist only to prove they can be allocated: an allocation failure raises from
// make_unique, and the vector frees them all on return. With count <= 0 the loop does not run.
int32_t probeImageMemory(int32_t width, int32_t height, int32_t count) {
  std::vector<std::unique_ptr<IMG3<float>>> images;
  for (int32_t i = 0; i < std::min(count, 8); ++i) images.push_back(std::make_unique<IMG3<float>>(width, height));
  return 1;
}

int32_t brightenToMean_8u(void* pixels, int32_t rowBytes, int32_t width, int32_t height, float target) {
  // The guard keeps `width * 3`, the ROI width in samples, inside int32.
  if (!pixels || width <= 0 || height <= 0 || width > INT32_MAX / 3) return 1;
  double sum[3] = {0, 0, 0};
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* row = addressOf(pixels, rowBytes, 0, y, 3);
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += row[3 * static_cast<int64_t>(x) + c];
  }
  const double n = static_cast<double>(width) * height;
  // Example: channel means 60, 60, 60 and target 120 give 120 / 59.4001, about 2.02, so k =
  // trunc(129.3) = 129 and each sample becomes v * 129 / 64.
  double gain = target / (0.33 * (sum[0] / n + sum[1] / n + sum[2] / n) + 0.0001);
  // `!(gain > 1.0)` also returns for a NaN gain.
  if (!(gain > 1.0)) return 1;
  gain = std::min(gain, 4.0);
  // A gain of 4 would give k = 256, which does not fit the uint8_t factor, so k is capped at 250.
  const int k = std::min(static_cast<int>(gain * 64), 250);
  // A scale factor of 6 divides the product by 64, so k / 64 is the applied gain.
  prim::mulCScale_8u_I(static_cast<uint8_t>(k), 6, static_cast<uint8_t*>(pixels), rowBytes, {width * 3, height});
  return 1;
}
