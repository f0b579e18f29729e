/*
 * Tests the block writers. They write a rectangle of Y/Cb/Cr planes into an interleaved
 * four-sample frame, optionally converting to RGB, or write planes into an RGB buffer of three
 * samples per pixel. checkFrame clips the rectangle to the room left in both the frame and the
 * source. It then requires samples 1 to 3 inside to match the plane values, exactly or within 1
 * after conversion, and every other sample, including sample 0 of every pixel, to keep its fill
 * value. Refused calls return 0 and leave the frame untouched. The allocation tests count the
 * allocations whose failure must throw.
 */
#include "colour/block_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "planes/plane_copy.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;
using namespace vxtest::colour;

class BlockWriters : public kltest::LeakChecked {};

// srcX and srcY select the first plane pixel. x and y are where it lands in the kFW by kFH frame,
// and w and h are the requested size before clipping.
struct Rect { int srcX, srcY, x, y, w, h; };
// Inside; wider and higher than the room left in the frame; past the source.
const Rect kRects[] = {{0, 0, 0, 0, 3, 2}, {1, 1, 2, 1, 9, 9}, {3, 2, 0, 0, 4, 4}, {0, 0, 4, 3, 1, 1}};
const int kFW = 5, kFH = 4;

// Expected frame: inside the clipped rectangle, value(k, plane x, plane y);
// elsewhere (and sample 0 everywhere) the fill.
template <class T, class Value>
void checkFrame(const std::vector<T>& f, int rowSamples, const Rect& r, int srcW, int srcH, T fill, int tol, Value value) {
  // With srcW = 6, srcH = 5 and rect {1,1,2,1,9,9}, w = min(9, 5-2, 6-1) = 3 and h = min(9, 4-1,
  // 5-1) = 3. Rect {3,2,0,0,4,4} gives w = min(4, 5, 3) = 3 and h = min(4, 4, 3) = 3.
  const int w = std::min({r.w, kFW - r.x, srcW - r.srcX}), h = std::min({r.h, kFH - r.y, srcH - r.srcY});
  for (int y = 0; y < kFH; ++y)
    for (int x = 0; x < kFW; ++x) {
      const T* p = &f[y * rowSamples + 4 * x];
      // Sample 0 is never written, so it keeps the fill value even inside the rectangle.
      EXPECT_EQ(p[0], fill);
      const bool inside = x >= r.x && x < r.x + w && y >= r.y && y < r.y + h;
      for (int k = 0; k < 3; ++k) {
        if (inside)
          EXPECT_NEAR(p[k + 1], value(k, r.srcX + x - r.x, r.srcY + y - r.y), tol) << x << "," << y << " k" << k;
        else
          EXPECT_EQ(p[k + 1], fill) << x << "," << y;
      }
    }
}

TEST_F(BlockWriters, SixteenBitPlanesIntoARGB) {
  const int sw = 6, sh = 5, rowSamples = 4 * kFW + 4;
  PlaneBuf<int16_t> planes[3];
  for (int k = 0; k < 3; ++k) {
    planes[k].resize(sw + k, sh);  // distinct steps and sizes
    vxtest::fill(planes[k], [k](int x, int y) { return k == 0 ? 9000 + pattern(x, y) * 50 : 16000 + pattern(x, y, k) * 20 - 2500; });
  }
  for (const Rect& r : kRects)
    for (int convert = 0; convert < 2; ++convert) {
      SCOPED_TRACE(testing::Message() << "rect " << r.x << "," << r.y << " convert " << convert);
      std::vector<int16_t> f(rowSamples * kFH, 77);
      Plane3Buf<int16_t> scratch;
      EXPECT_EQ(vx::planesToARGBRect_16s(planes[0], planes[1], planes[2], r.srcX, r.srcY, f.data(), 2 * rowSamples, kFW,
                                         kFH, r.x, r.y, r.w, r.h, convert, scratch),
                1);
      // The tolerance equals convert: 0 means the plane values are copied exactly, 1 allows
      // rounding after conversion. The clip uses sw, the width of planes[0], which is also the
      // narrowest.
      checkFrame<int16_t>(f, rowSamples, r, sw, sh, 77, convert, [&](int k, int px, int py) {
        const Rgb yc{double(planes[0].at(px, py)), double(planes[1].at(px, py)), double(planes[2].at(px, py))};
        return convert ? roundSat(channel(refToRGB(yc, 32767), k), -32768, 32767) : channel(yc, k);
      });
    }
}

TEST_F(BlockWriters, EightBitPlanesIntoARGB) {
  const int sw = 6, sh = 5, rowBytes = 4 * kFW + 4;
  PlaneBuf<uint8_t> planes[3];
  Plane3Buf<uint8_t> set(sw, sh);
  for (int k = 0; k < 3; ++k) {
    planes[k].resize(sw, sh);
    vxtest::fill(planes[k], [k](int x, int y) { return 30 + pattern(x, y, k) % 200; });
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) set.at(k, x, y) = planes[k].at(x, y);
  }
  for (const Rect& r : kRects)
    for (int convert = 0; convert < 2; ++convert)
      for (int three = 0; three < 2; ++three) {
        SCOPED_TRACE(testing::Message() << "rect " << r.x << "," << r.y << " convert " << convert << " three " << three);
        std::vector<uint8_t> f(rowBytes * kFH, 0x33);
        // A 1x1 scratch is smaller than any rectangle here, so the calls must cope with scratch
        // that is too small.
        Plane3Buf<uint8_t> scratch(1, 1);
        const int rc = three ? vx::planes3ToARGBRect_8u(set, r.srcX, r.srcY, f.data(), rowBytes, kFW, kFH, r.x, r.y, r.w,
                                                        r.h, convert, scratch)
                             : vx::planesToARGBRect_8u(planes[0], planes[1], planes[2], r.srcX, r.srcY, f.data(), rowBytes,
                                                       kFW, kFH, r.x, r.y, r.w, r.h, convert, scratch);
        EXPECT_EQ(rc, 1);
        checkFrame<uint8_t>(f, rowBytes, r, sw, sh, 0x33, convert, [&](int k, int px, int py) {
          const Rgb yc{double(planes[0].at(px, py)), double(planes[1].at(px, py)), double(planes[2].at(px, py))};
          return convert ? channel(refToRGB8(yc), k) : channel(yc, k);
        });
      }
}

TEST_F(BlockWriters, PositionOutsideTheFrameIsRefused) {
  PlaneBuf<int16_t> p(4, 4);
  vx::setPlane_16s(1, p);
  Plane3Buf<int16_t> scratch;
  std::vector<int16_t> f(4 * kFW * kFH, 9);
  const std::vector<int16_t> before = f;
  // Each row is {frame x, frame y, srcX, srcY}: x = kFW, y = kFH, x = -1 and srcX = -1. Each one
  // is refused.
  const int bad[][4] = {{kFW, 0, 0, 0}, {0, kFH, 0, 0}, {-1, 0, 0, 0}, {0, 0, -1, 0}};
  for (const auto& b : bad)
    EXPECT_EQ(vx::planesToARGBRect_16s(p, p, p, b[2], b[3], f.data(), 8 * kFW, kFW, kFH, b[0], b[1], 2, 2, 1, scratch), 0);
  EXPECT_EQ(vx::planesToARGBRect_16s(p, p, p, 0, 0, nullptr, 8 * kFW, kFW, kFH, 0, 0, 2, 2, 0, scratch), 0);
  // The frame has no padding, so a row needs 8 * kFW = 40 bytes, and 38 is refused.
  EXPECT_EQ(vx::planesToARGBRect_16s(p, p, p, 0, 0, f.data(), 8 * kFW - 2, kFW, kFH, 0, 0, 2, 2, 0, scratch), 0);
  EXPECT_EQ(f, before);
}

TEST_F(BlockWriters, PlanesIntoRGBBuffers) {
  const int w = 3, h = 3, pitch = 5, rows = 2;  // pitch in pixels; the last source row is not wanted
  Plane3Buf<int16_t> s16(w, h);
  Plane3Buf<uint8_t> s8(w, h);
  vxtest::fill(s16, [](int k, int x, int y) { return k == 0 ? 10000 + pattern(x, y) * 30 : pattern(x, y, k) * 10 - 1200; });
  vxtest::fill(s8, [](int k, int x, int y) { return 40 + pattern(x, y, k) % 180; });
  for (int convert = 0; convert < 2; ++convert) {
    // Every sample starts at 7, so anything written outside the first three columns of the first
    // two rows shows up.
    std::vector<int16_t> b16(3 * pitch * h, 7);
    std::vector<uint8_t> b8(3 * pitch * h, 7);
    Plane3Buf<uint8_t> scratch;
    EXPECT_EQ(vx::planes3ToRGB_16s(s16, b16.data(), pitch, rows, convert), 1);
    EXPECT_EQ(vx::planes3ToRGB_8u(s8, b8.data(), pitch, rows, convert, scratch), 1);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < pitch; ++i) {
        const bool written = j < rows && i < w;
        for (int k = 0; k < 3; ++k) {
          const int at = (j * pitch + i) * 3 + k;
          if (!written) {
            EXPECT_EQ(b16[at], 7);
            EXPECT_EQ(b8[at], 7);
            continue;
          }
          const Rgb y16{double(s16.at(0, i, j)), double(s16.at(1, i, j)), double(s16.at(2, i, j))};
          const Rgb y8{double(s8.at(0, i, j)), double(s8.at(1, i, j)), double(s8.at(2, i, j))};
          // The converted 16-bit reference is capped at 32767 before rounding.
          const double w16 = convert ? roundSat(std::min(channel(refFromYUV(y16), k), 32767.0), -32768, 32767) : channel(y16, k);
          EXPECT_NEAR(b16[at], w16, convert) << i << "," << j;
          EXPECT_NEAR(b8[at], convert ? channel(refToRGB8(y8), k) : channel(y8, k), convert) << i << "," << j;
        }
      }
  }
  std::vector<int16_t> b16(3 * w * h);
  // A pitch of w - 1 pixels is narrower than the planes and is refused.
  EXPECT_EQ(vx::planes3ToRGB_16s(s16, b16.data(), w - 1, rows, 0), 0);
  EXPECT_EQ(vx::planes3ToRGB_16s(s16, nullptr, w, rows, 0), 0);
  EXPECT_EQ(vx::planes3ToRGB_16s(s16, nullptr, w, 0, 0), 1);  // nothing wanted
}

TEST_F(BlockWriters, AllocationFailuresThrowAndLeakNothing) {
  PlaneBuf<int16_t> p(4, 4);
  vx::setPlane_16s(16000, p);
  std::vector<int16_t> f(4 * kFW * kFH, 9);
  Plane3Buf<int16_t> scratch;
  // Scratch is emptied before each run so that its allocation is among the three that must throw.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              scratch.resize(0, 0);
              vx::planesToARGBRect_16s(p, p, p, 0, 0, f.data(), 8 * kFW, kFW, kFH, 0, 0, 4, 4, 1, scratch);
            }),
            3);  // float planes, the conversion's work buffer, the scratch
  Plane3Buf<int16_t> s(3, 3);
  vxtest::fill(s, [](int, int, int) { return 100; });
  std::vector<int16_t> b(27);
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] { vx::planes3ToRGB_16s(s, b.data(), 3, 3, 1); }), 2);
}

}  // namespace
