/*
 * Checks the conversions between interleaved 8- or 16-bit host buffers and float planes. It covers
 * the layout queries, the readers (whole image, region, clipped region, grey, interleaved), the
 * writers, the refusals of unhandled formats or mismatched planes, allocation failures, the
 * image-memory probe and an 8-bit brightening. The helpers readValue and writtenSample restate the
 * read and write formulas, so each test compares exact floats against them. Every test that
 * touches a HostBuffer snapshots it first and compares it afterwards, which proves that alpha,
 * padding and refused calls leave the bytes alone. Each fault-injection setup is undone by
 * prim::fault::reset.
 */
#include "vxdll/host_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"
#include "tests/vxdll/host_buffer.h"

namespace {

using hosttest::FormatInfo;
using hosttest::HostBuffer;
using hosttest::kColour;
using hosttest::kGrey;
using hosttest::kNotColour;
using hosttest::kNotGrey;
using hosttest::name;

// ---- fixtures ----

float scaleOf(const FormatInfo& f) { return f.bytesPerSample == 1 ? 1.0f / 256.0f : 1.0f / 32768.0f; }
// The read formula: v * s, then + 0.49 * s, in float.
float readValue(uint32_t v, const FormatInfo& f, bool offset = true) {
  // The scale is 1/256 for one-byte samples and 1/32768 otherwise, so the 16-bit host white 32768
  // reads as about 1.
  const float s = scaleOf(f);
  float r = static_cast<float>(v) * s;
  // The clipped readers are checked with offset false, so their values are exactly v * s with no
  // 0.49 * s added.
  if (offset) r = r + 0.49f * s;
  return r;
}
// The write formula: f * 256 or f * 32768 in float, rounded half to even,
// saturated to the sample type, 16-bit results above 32768 made 32768.
uint32_t writtenSample(float v, const FormatInfo& f) {
  const bool wide = f.bytesPerSample == 2;
  const float x = v * (wide ? 32768.0f : 256.0f);
  // A NaN product writes 0, the same as a negative one.
  if (std::isnan(x)) return 0;
  const float hi = wide ? 65535.0f : 255.0f;
  // Values at or below 0, including -0, give 0, and values at or above the type maximum saturate
  // before rounding. nearbyint under the default rounding mode rounds half to even: 1.5 * 256 /
  // 256 gives 2 and 128.5 gives 128.
  const double r = x <= 0 ? 0.0 : x >= hi ? hi : std::nearbyint(x);
  // For 16 bits, 1.5 gives 49152 and 2.5 saturates at 65535; both then become 32768.
  return wide && r > 32768 ? 32768u : static_cast<uint32_t>(r);
}

// Owns three equal-sized float planes and hands them out as the raw pointer array that the host
// functions take.
struct Planes {
  explicit Planes(int32_t w, int32_t h) {
    for (auto& p : own) p = std::make_unique<GIMG<float>>(w, h);
  }
  // The pointer array is rebuilt on each call, so a plane that replaces an entry of own afterwards
  // is what the next call passes.
  GIMG<float>* const* raw() {
    ptrs[0] = own[0].get();
    ptrs[1] = own[1].get();
    ptrs[2] = own[2].get();
    return ptrs;
  }
  void fill(float v) {
    for (auto& p : own)
      for (int32_t y = 0; y < p->height; ++y)
        for (int32_t x = 0; x < p->width; ++x) p->row(y)[x] = v;
  }
  // Owning storage: tests reach individual planes through own[c] to inspect or replace them.
  HostPlanes own;
  GIMG<float>* ptrs[3];
};

using HostPixelsTest = kltest::LeakChecked;

// ---- layout questions ----

TEST_F(HostPixelsTest, LayoutQuestions) {
  // One row per format: bytes per pixel, channel count, and the byte distance between neighbouring
  // pixels, or -1 where pixelAddress gives null.
  struct Row { int32_t format, bytes, channels; int64_t addressStep; };
  // Formats 7 and 8 report 0 bytes per pixel yet one channel and a step of 1 or 2 bytes. Formats
  // 0, 2, 4, 9 and -1 have no layout at all.
  const Row rows[] = {{1, 3, 3, 3}, {3, 6, 3, 6}, {5, 4, 3, 4}, {6, 8, 3, 8}, {7, 0, 1, 1}, {8, 0, 1, 2},
                      {0, 0, 0, -1}, {2, 0, 0, -1}, {4, 0, 0, -1}, {9, 0, 0, -1}, {-1, 0, 0, -1}};
  unsigned char buffer[1];
  for (const Row& r : rows) {
    EXPECT_EQ(bytesPerPixel(r.format), r.bytes) << r.format;
    EXPECT_EQ(channelsOfFormat(r.format), r.channels) << r.format;
    // The row bytes are 1000, x is 7 and y is 2. Only the pointer is compared, so the one-byte
    // buffer serves as a base address. Format 3 expects buffer + 2000 + 7 * 6 = buffer + 2042.
    const unsigned char* a = pixelAddress(r.format, static_cast<const void*>(buffer), 1000, 7, 2);
    if (r.addressStep < 0)
      EXPECT_EQ(a, nullptr) << r.format;
    else
      EXPECT_EQ(a - buffer, 2000 + 7 * r.addressStep) << r.format;
  }
}

// ---- reading ----

TEST_F(HostPixelsTest, ReadValuesFollowTheFormula) {
  // The worked values: 8-bit 0 and 255, 16-bit 0 and the host's white.
  FormatInfo rgb8 = kColour[0], rgb16 = kColour[1];
  // 0.49 / 256 is exactly 0.0019140625, so an exact comparison is possible here.
  EXPECT_EQ(readValue(0, rgb8), 0.0019140625f);
  EXPECT_NEAR(readValue(255, rgb8), 0.99800781, 1e-7);
  // (32768 + 0.49) / 32768 = 1.0000149536, a little above 1.
  EXPECT_NEAR(readValue(32768, rgb16), 1.00001495, 1e-7);

  for (const FormatInfo& f : kColour) {
    HostBuffer buf(f, 9, 5);
    buf.fillPattern(17);
    HostPlanes planes;
    // A 6 x 3 region at (2, 1) lies wholly inside the 9 x 5 image. The reader returns 3 and
    // allocates the three planes at the region size.
    EXPECT_EQ(readHostRegion(f.format, buf.bytes(), buf.rowBytes, 9, 5, 2, 1, 6, 3, planes), 3);
    for (int c = 0; c < 3; ++c) {
      ASSERT_TRUE(planes[c]);
      ASSERT_EQ(planes[c]->width, 6);
      ASSERT_EQ(planes[c]->height, 3);
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
          ASSERT_EQ(planes[c]->row(y)[x], readValue(buf.get(2 + x, 1 + y, f.first + c), f)) << name(f) << " c" << c;
    }
  }
}

// Brute-force reference of the clipped reads: plane (i, j) holds image pixel
// (x + i, y + j), the nearest image pixel where that lies outside.
void expectNearestPixelRegion(HostBuffer& buf, GIMG<float>* const* planes, int count, int32_t x, int32_t y,
                              bool offset) {
  const FormatInfo& f = buf.info;
  for (int c = 0; c < count; ++c)
    for (int32_t j = 0; j < planes[c]->height; ++j)
      for (int32_t i = 0; i < planes[c]->width; ++i) {
        // Clamping to the image gives the nearest pixel: in a 10-wide image x + i = -3 reads
        // column 0 and 12 reads column 9.
        const int32_t sx = std::min(std::max(x + i, 0), buf.width - 1);
        const int32_t sy = std::min(std::max(y + j, 0), buf.height - 1);
        ASSERT_EQ(planes[c]->row(j)[i], readValue(buf.get(sx, sy, f.first + c), f, offset))
            << name(f) << " at " << i << "," << j << " c" << c;
      }
}

TEST_F(HostPixelsTest, RegionsLeavingTheImageRepeatTheNearestPixel) {
  struct Region { int32_t x, y, w, h; };
  // Inside; past the right and bottom edges; before the left and top edges
  // (the tiled road's tile longer than the image); around the whole image.
  const Region regions[] = {{1, 1, 4, 3}, {4, 5, 8, 8}, {-3, 0, 10, 6}, {0, -3, 6, 9}, {-2, -2, 14, 14}};
  for (const FormatInfo& f : kColour)
    for (const Region& r : regions) {
      HostBuffer buf(f, 10, 10);
      buf.fillPattern(3);
      const auto before = buf.snapshot();
      HostPlanes planes;
      EXPECT_EQ(readHostRegion(f.format, buf.bytes(), buf.rowBytes, 10, 10, r.x, r.y, r.w, r.h, planes), 3);
      GIMG<float>* const raw[3] = {planes[0].get(), planes[1].get(), planes[2].get()};
      // The region reader applies the 0.49 offset.
      expectNearestPixelRegion(buf, raw, 3, r.x, r.y, true);

      Planes clipped(r.w, r.h);
      // The clipped reader fills planes the caller made at the region size, returns 1 rather than
      // 3, and adds no offset.
      EXPECT_EQ(readHostRegionClipped(f.format, buf.bytes(), buf.rowBytes, 10, 10, r.x, r.y, clipped.raw()), 1);
      expectNearestPixelRegion(buf, clipped.raw(), 3, r.x, r.y, false);
      // Neither reader may write into the host buffer.
      EXPECT_EQ(buf.snapshot(), before);
    }
}

TEST_F(HostPixelsTest, ClippedReaderWorkedExample) {
  // 10 x 10 image, 8 x 8 planes at (4, 5): 6 x 5 pixels read; columns 6 and 7
  // of rows 0..4 repeat column 5; rows 5..7 repeat row 4; values v/256.
  HostBuffer buf(kColour[0], 10, 10);
  buf.fillPattern(11);
  Planes p(8, 8);
  ASSERT_EQ(readHostRegionClipped(KL_RGB8, buf.bytes(), buf.rowBytes, 10, 10, 4, 5, p.raw()), 1);
  for (int c = 0; c < 3; ++c) {
    const GIMG<float>& g = *p.own[c];
    EXPECT_EQ(g.row(0)[0], buf.get(4, 5, c) / 256.0f);
    EXPECT_EQ(g.row(4)[5], buf.get(9, 9, c) / 256.0f);
    // Columns 6 and 7 lie past the image edge at x = 10, so they repeat column 5, which holds
    // image column 9.
    EXPECT_EQ(g.row(2)[7], g.row(2)[5]);
    EXPECT_EQ(g.row(2)[6], g.row(2)[5]);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(g.row(7)[x], g.row(4)[x]);
    EXPECT_EQ(g.row(7)[7], buf.get(9, 9, c) / 256.0f);
  }
}

TEST_F(HostPixelsTest, GreyReaders) {
  for (const FormatInfo& f : kGrey) {
    HostBuffer buf(f, 7, 6);
    buf.fillPattern(5);
    GIMG<float> plane(7, 6);
    // The whole-image grey reader takes its size from the plane and applies the offset.
    EXPECT_EQ(readHostGray(f.format, buf.bytes(), buf.rowBytes, plane), 1);
    GIMG<float>* const one[1] = {&plane};
    expectNearestPixelRegion(buf, one, 1, 0, 0, true);

    GIMG<float> clipped(5, 5);
    GIMG<float>* const cone[1] = {&clipped};
    // A 5 x 5 window at (4, -1) in a 7 x 6 image: image columns 7 and 8 clamp to 6 and row -1
    // clamps to 0.
    EXPECT_EQ(readHostGrayClipped(f.format, buf.bytes(), buf.rowBytes, 7, 6, 4, -1, clipped), 1);
    expectNearestPixelRegion(buf, cone, 1, 4, -1, false);
  }
}

TEST_F(HostPixelsTest, InterleavedReader) {
  for (const FormatInfo& f : kColour) {
    HostBuffer buf(f, 6, 4);
    buf.fillPattern(29);
    IMG3<float> image(4, 2);
    // The interleaved reader's region starts at (1, 2) and takes its 4 x 2 size from the image;
    // samples are read with the offset.
    EXPECT_EQ(readHostRGB3(f.format, buf.bytes(), buf.rowBytes, 1, 2, image), 1);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(image.pixel(x, y)[c], readValue(buf.get(1 + x, 2 + y, f.first + c), f)) << name(f);
  }
}

TEST_F(HostPixelsTest, ReadRegionResizesOnlyPlanesOfAnotherSize) {
  HostBuffer buf(kColour[0], 100, 100);
  buf.fillPattern();
  HostPlanes planes;
  readHostRegion(KL_RGB8, buf.bytes(), buf.rowBytes, 100, 100, 0, 0, 100, 100, planes);
  // A second read at the same size must reuse the existing plane objects, which the pointer
  // comparison shows.
  GIMG<float>* kept = planes[1].get();
  readHostRegion(KL_RGB8, buf.bytes(), buf.rowBytes, 100, 100, 0, 0, 100, 100, planes);
  EXPECT_EQ(planes[1].get(), kept);
  // A smaller height replaces all three planes with 100 x 80 ones.
  readHostRegion(KL_RGB8, buf.bytes(), buf.rowBytes, 100, 100, 0, 0, 100, 80, planes);
  for (auto& p : planes) {
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(p->height, 80);
  }
}

TEST_F(HostPixelsTest, ReadRegionWithoutPixelsToReadGivesZeroPlanes) {
  // A format it cannot read, or a region wholly outside the image: the planes
  // are made and set to 0 rather than left undefined; the result stays 3.
  HostBuffer buf(kColour[0], 6, 6);
  buf.fillPattern();
  struct Case { int32_t format, x, y; };
  // The cases are format 2, which has no layout, the two grey formats, a region starting at the
  // right edge x = 6, and rows -4..-1, which lie wholly above the image.
  for (const Case& k : {Case{2, 0, 0}, Case{KL_GRAY8, 0, 0}, Case{KL_GRAY16, 0, 0}, Case{KL_RGB8, 6, 0}, Case{KL_RGB8, 0, -4}}) {
    HostPlanes planes;
    // Only plane 0 exists beforehand, holding 9s; the other two are null. All three must come out
    // as 4 x 4 zeros.
    planes[0] = std::make_unique<GIMG<float>>(4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) planes[0]->row(y)[x] = 9.f;
    EXPECT_EQ(readHostRegion(k.format, buf.bytes(), buf.rowBytes, 6, 6, k.x, k.y, 4, 4, planes), 3);
    for (auto& p : planes)
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(p->row(y)[x], 0.f) << k.format;
  }
}

// ---- writing ----

// Writes v with every writer of the format into a fresh buffer and checks the
// colour samples against the write formula and every other byte against the
// buffer as it was.
void expectEveryWriterWrites(const FormatInfo& f, float v) {
  const uint32_t expected = writtenSample(v, f);
  // The reference starts from the untouched bytes and sets only the colour samples to the
  // formula's value, so a stray write to alpha or padding fails the whole-buffer comparison.
  auto check = [&](HostBuffer& buf, const std::vector<unsigned char>& before, const char* writer) {
    HostBuffer ref(f, buf.width, buf.height);
    std::memcpy(ref.bytes(), before.data(), before.size());
    for (int32_t y = 0; y < buf.height; ++y)
      for (int32_t x = 0; x < buf.width; ++x)
        for (int c = 0; c < f.colours; ++c) ref.set(x, y, f.first + c, expected);
    EXPECT_EQ(buf.snapshot(), ref.snapshot()) << writer << " " << name(f) << " value " << v;
  };
  const int32_t w = 3, h = 2;
  if (f.colours == 3) {
    {
      HostBuffer buf(f, w, h);
      buf.fillPattern();
      const auto before = buf.snapshot();
      Planes p(w, h);
      p.fill(v);
      ASSERT_EQ(writeHostRGB(p.raw(), f.format, buf.bytes(), buf.rowBytes), 1);
      check(buf, before, "writeHostRGB");
      // The planes keep the scaled values.
      if (!std::isnan(v)) {
        // NaN is skipped because it never compares equal. For 8 bits the plane then holds v * 256,
        // for 16 bits v * 32768.
        EXPECT_EQ(p.own[2]->row(1)[2], v * (f.bytesPerSample == 1 ? 256.0f : 32768.0f));
      }
    }
    {
      HostBuffer buf(f, w, h);
      buf.fillPattern();
      const auto before = buf.snapshot();
      // Rows of different lengths give each buffer its own step: for w = 3 the steps are 16, 20
      // and 12, the float row length times 4. Only the first w floats of a row are set.
      float a[h][w + 1], b[h][w + 2], c[h][w];
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) a[y][x] = b[y][x] = c[y][x] = v;
      float* const buffers[3] = {&a[0][0], &b[0][0], &c[0][0]};
      const int32_t steps[3] = {4 * (w + 1), 4 * (w + 2), 4 * w};
      ASSERT_EQ(writeHostRGBBuffers(buffers, steps, {w, h}, f.format, buf.bytes(), buf.rowBytes), 1);
      check(buf, before, "writeHostRGBBuffers");
    }
    {
      HostBuffer buf(f, w, h);
      buf.fillPattern();
      const auto before = buf.snapshot();
      IMG3<float> image(w, h);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3 * w; ++x) image.row(y)[x] = v;
      ASSERT_EQ(writeHostRGB3(image, f.format, buf.bytes(), buf.rowBytes), 1);
      check(buf, before, "writeHostRGB3");
    }
  } else {
    HostBuffer buf(f, w, h);
    buf.fillPattern();
    const auto before = buf.snapshot();
    GIMG<float> plane(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) plane.row(y)[x] = v;
    ASSERT_EQ(writeHostGray(plane, f.format, buf.bytes(), buf.rowBytes), 1);
    check(buf, before, "writeHostGray");
  }
}

TEST_F(HostPixelsTest, WrittenValuesRoundHalfToEvenSaturateAndStopAtWhite) {
  // 255.49/256 rounds to 255, 0.0019140625 rounds to 0, and -1, 2, 1e30 and NaN exercise
  // saturation and the NaN path.
  const float v8[] = {0.5f / 256, 1.5f / 256, 128.5f / 256, 254.5f / 256, 255.49f / 256, 0.0019140625f,
                      -1.0f, 2.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
  // 32767.5/32768 rounds to the even 32768, and 65535.5/32768 saturates at 65535 and is then cut
  // to 32768.
  const float v16[] = {0.5f / 32768, 1.5f / 32768, 32767.5f / 32768, 1.00001495f, 1.0f, 1.5f, 2.5f,
                       65535.5f / 32768, -3.0f, std::numeric_limits<float>::quiet_NaN()};
  // The worked values first.
  EXPECT_EQ(writtenSample(0.5f / 256, kColour[0]), 0u);
  EXPECT_EQ(writtenSample(1.5f / 256, kColour[0]), 2u);
  EXPECT_EQ(writtenSample(128.5f / 256, kColour[0]), 128u);
  EXPECT_EQ(writtenSample(1.5f, kColour[1]), 32768u);
  EXPECT_EQ(writtenSample(2.5f, kColour[1]), 32768u);
  for (const FormatInfo* set : {kColour, kGrey}) {
    // Only the first four colour entries and the first two grey entries are exercised.
    const int n = set == kColour ? 4 : 2;
    for (int i = 0; i < n; ++i) {
      const FormatInfo& f = set[i];
      for (float v : (f.bytesPerSample == 1 ? v8 : v16)) expectEveryWriterWrites(f, v);
    }
  }
}

// Read and write back every sample of the host range with every pair of
// reader and writer: the buffer comes back byte for byte, alpha and padding
// included.
TEST_F(HostPixelsTest, EveryFormatRoundTripsTheWholeHostRange) {
  for (const FormatInfo& f : kColour) {
    // 128 x 3 x 3 = 1152 samples cover the 256 8-bit values; 128 x 86 x 3 = 33024 cover the 32769
    // values 0..32768.
    const int32_t w = 128, h = f.bytesPerSample == 1 ? 3 : 86;  // >= 256 or 32769 samples
    HostBuffer buf(f, w, h);
    buf.fillPattern(0);
    const auto before = buf.snapshot();
    {
      HostPlanes planes;
      // Reading adds 0.49 * s and writing multiplies by 256 or 32768, giving v + 0.49, which
      // rounds back to v: 255 gives 255.49, which gives 255.
      readHostRegion(f.format, buf.bytes(), buf.rowBytes, w, h, 0, 0, w, h, planes);
      // Spoil the colour samples, to see them written back.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) buf.set(x, y, f.first + c, 7);
      GIMG<float>* const raw[3] = {planes[0].get(), planes[1].get(), planes[2].get()};
      ASSERT_EQ(writeHostRGB(raw, f.format, buf.bytes(), buf.rowBytes), 1);
      EXPECT_EQ(buf.snapshot(), before) << name(f) << " planes";
    }
    {
      Planes p(w, h);
      ASSERT_EQ(readHostPixels(f.format, buf.bytes(), buf.rowBytes, p.raw()), 1);
      float* const buffers[3] = {p.own[0]->data, p.own[1]->data, p.own[2]->data};
      const int32_t steps[3] = {p.own[0]->stride, p.own[1]->stride, p.own[2]->stride};
      // Write into a copy whose colour samples are wrong, to see them written.
      HostBuffer out(f, w, h);
      std::memcpy(out.bytes(), before.data(), before.size());
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) out.set(x, y, f.first + c, 7);
      ASSERT_EQ(writeHostRGBBuffers(buffers, steps, {w, h}, f.format, out.bytes(), out.rowBytes), 1);
      EXPECT_EQ(out.snapshot(), before) << name(f) << " buffers";
    }
    {
      IMG3<float> image(w, h);
      ASSERT_EQ(readHostRGB3(f.format, buf.bytes(), buf.rowBytes, 0, 0, image), 1);
      HostBuffer out(f, w, h);
      std::memcpy(out.bytes(), before.data(), before.size());
      // Only the first channel of row 0 is spoiled here, with 1.
      for (int32_t x = 0; x < w; ++x) out.set(x, 0, f.first, 1);
      ASSERT_EQ(writeHostRGB3(image, f.format, out.bytes(), out.rowBytes), 1);
      EXPECT_EQ(out.snapshot(), before) << name(f) << " interleaved";
    }
  }
  for (const FormatInfo& f : kGrey) {
    const int32_t w = 256, h = f.bytesPerSample == 1 ? 1 : 129;
    HostBuffer buf(f, w, h);
    buf.fillPattern(0);
    const auto before = buf.snapshot();
    GIMG<float> plane(w, h);
    ASSERT_EQ(readHostGray(f.format, buf.bytes(), buf.rowBytes, plane), 1);
    HostBuffer out(f, w, h);
    std::memcpy(out.bytes(), before.data(), before.size());
    // A single grey sample is spoiled, so the write must restore it to match the snapshot.
    out.set(0, 0, 0, 99);
    ASSERT_EQ(writeHostGray(plane, f.format, out.bytes(), out.rowBytes), 1);
    EXPECT_EQ(out.snapshot(), before) << name(f);
  }
}

TEST_F(HostPixelsTest, FormatsAFunctionDoesNotHandleTouchNothing) {
  HostBuffer buf(kColour[3], 4, 3);  // large enough for every layout
  buf.fillPattern();
  const auto before = buf.snapshot();
  for (int32_t format : kNotColour) {
    Planes p(4, 3);
    p.fill(0.25f);
    EXPECT_EQ(readHostPixels(format, buf.bytes(), buf.rowBytes, p.raw()), 0) << format;
    EXPECT_EQ(readHostRegionClipped(format, buf.bytes(), buf.rowBytes, 4, 3, 0, 0, p.raw()), 0) << format;
    EXPECT_EQ(writeHostRGB(p.raw(), format, buf.bytes(), buf.rowBytes), 0) << format;
    float* const buffers[3] = {p.own[0]->data, p.own[1]->data, p.own[2]->data};
    const int32_t steps[3] = {p.own[0]->stride, p.own[1]->stride, p.own[2]->stride};
    EXPECT_EQ(writeHostRGBBuffers(buffers, steps, {4, 3}, format, buf.bytes(), buf.rowBytes), 0) << format;
    IMG3<float> image(4, 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 12; ++x) image.row(y)[x] = 0.25f;
    EXPECT_EQ(readHostRGB3(format, buf.bytes(), buf.rowBytes, 0, 0, image), 0) << format;
    EXPECT_EQ(writeHostRGB3(image, format, buf.bytes(), buf.rowBytes), 0) << format;
    // A refused interleaved call leaves the image's values as they were.
    EXPECT_EQ(image.row(2)[11], 0.25f);
    // A refused writeHostRGB must not scale the planes in place, unlike a handled format.
    for (auto& g : p.own) EXPECT_EQ(g->row(2)[3], 0.25f) << "planes left unscaled, format " << format;
  }
  for (int32_t format : kNotGrey) {
    GIMG<float> plane(4, 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) plane.row(y)[x] = 0.25f;
    EXPECT_EQ(readHostGray(format, buf.bytes(), buf.rowBytes, plane), 0) << format;
    EXPECT_EQ(readHostGrayClipped(format, buf.bytes(), buf.rowBytes, 4, 3, 0, 0, plane), 0) << format;
    EXPECT_EQ(writeHostGray(plane, format, buf.bytes(), buf.rowBytes), 0) << format;
    EXPECT_EQ(plane.row(2)[3], 0.25f);
  }
  EXPECT_EQ(buf.snapshot(), before);
}

TEST_F(HostPixelsTest, MisusedPlanesAreRefused) {
  HostBuffer buf(kColour[0], 6, 6);
  buf.fillPattern();
  const auto before = buf.snapshot();
  Planes p(4, 4);
  // Plane 2 becomes 4 x 3 while the others stay 4 x 4; raw() passes the replacement along.
  p.own[2] = std::make_unique<GIMG<float>>(4, 3);  // sizes differ
  EXPECT_EQ(readHostPixels(KL_RGB8, buf.bytes(), buf.rowBytes, p.raw()), 0);
  EXPECT_EQ(writeHostRGB(p.raw(), KL_RGB8, buf.bytes(), buf.rowBytes), 0);
  // A null middle plane must be refused before anything is read.
  GIMG<float>* const missing[3] = {p.own[0].get(), nullptr, p.own[1].get()};
  EXPECT_EQ(readHostRegionClipped(KL_RGB8, buf.bytes(), buf.rowBytes, 6, 6, 0, 0, missing), 0);
  // A region that misses the image.
  Planes q(4, 4);
  // Unlike readHostRegion, which zero-fills, the clipped reader returns 0 for a region starting at
  // x = 6 in a 6-wide image.
  EXPECT_EQ(readHostRegionClipped(KL_RGB8, buf.bytes(), buf.rowBytes, 6, 6, 6, 0, q.raw()), 0);
  // Columns -4..-1 also lie wholly outside the image.
  EXPECT_EQ(readHostRegionClipped(KL_RGB8, buf.bytes(), buf.rowBytes, 6, 6, -4, 0, q.raw()), 0);
  EXPECT_EQ(buf.snapshot(), before);
}

TEST_F(HostPixelsTest, AllocationFailuresRaiseAndLeaveTheBufferAlone) {
  for (const FormatInfo& f : kColour) {
    HostBuffer buf(f, 5, 4);
    buf.fillPattern();
    const auto before = buf.snapshot();
    Planes p(5, 4);
    p.fill(0.5f);
    // Every allocation from now on fails in both allocators: the transfer
    // image cannot be had.
    prim::fault::failImageAllocations(1, -1);
    prim::fault::failHeapAllocations(1, -1);
    try {
      writeHostRGB(p.raw(), f.format, buf.bytes(), buf.rowBytes);
      ADD_FAILURE() << "no transfer image, no write";
    } catch (const kl::klEngineError& e) {
      EXPECT_EQ(e.code, kl::KLE_IMAGE_ALLOC);
    }
    HostPlanes planes;
    try {
      // A 3001-wide region raises the width code instead of the allocation code.
      readHostRegion(f.format, buf.bytes(), buf.rowBytes, 5, 4, 0, 0, 3001, 2, planes);
      ADD_FAILURE() << "no plane, no read";
    } catch (const kl::klEngineError& e) {
      EXPECT_EQ(e.code, kl::KLE_IMAGE_WIDTH);
    }
    // The faults are cleared before the snapshot comparison and before the next format.
    prim::fault::reset();
    EXPECT_EQ(buf.snapshot(), before) << name(f);
  }
}

TEST_F(HostPixelsTest, ProbeImageMemoryMakesAtMostEightImages) {
  // Image allocation 9 on would fail: twenty asked, eight made, no failure.
  prim::fault::failImageAllocations(9, -1);
  prim::fault::failHeapAllocations(1, -1);
  EXPECT_EQ(probeImageMemory(16, 16, 20), 1);
  prim::fault::reset();

  prim::fault::failImageAllocations(1, -1);
  prim::fault::failHeapAllocations(1, -1);
  // Counts of 0 and below make no image, so they succeed even with every allocation failing.
  EXPECT_EQ(probeImageMemory(16, 16, 0), 1);
  EXPECT_EQ(probeImageMemory(16, 16, -3), 1);
  prim::fault::reset();

  // From the third image on, allocations fail, so asking for five raises.
  prim::fault::failImageAllocations(3, -1);
  prim::fault::failHeapAllocations(1, -1);
  try {
    probeImageMemory(16, 16, 5);
    ADD_FAILURE() << "the third image cannot be had";
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_IMAGE_ALLOC);
  }
}

TEST_F(HostPixelsTest, BrightenToMean) {
  // Two pixels with channel means 50, 60, 70.
  const unsigned char start[6] = {40, 60, 70, 60, 60, 70};
  auto brightened = [&](float target) {
    std::vector<unsigned char> px(start, start + 6);
    // A gain below 1 or a NaN target leaves the pixels alone, and the call still returns 1.
    EXPECT_EQ(brightenToMean_8u(px.data(), 6, 2, 1, target), 1);
    return px;
  };
  auto scaled = [&](int k) {
    std::vector<unsigned char> px(6);
    // Each sample is multiplied by k / 64, rounded and capped at 255: 70 * 129 / 64 = 141.09 gives
    // 141.
    for (int i = 0; i < 6; ++i) px[i] = static_cast<unsigned char>(std::min(255.0, std::nearbyint(start[i] * k / 64.0)));
    return px;
  };
  // gain = 120 / (0.33 * 180 + 0.0001) = 2.0202: k = 129.
  EXPECT_EQ(brightened(120.f), scaled(129));
  EXPECT_EQ(brightened(40.f), std::vector<unsigned char>(start, start + 6));  // gain below 1
  EXPECT_EQ(brightened(std::numeric_limits<float>::quiet_NaN()), std::vector<unsigned char>(start, start + 6));
  EXPECT_EQ(brightened(1000.f), scaled(250));  // gain capped at 4, factor at 250/64
  EXPECT_EQ(scaled(250)[1], 234);              // 60 * 250 / 64 = 234.375
}

}  // namespace
