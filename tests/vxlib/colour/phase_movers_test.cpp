/*
 * Tests the phase movers, which split a plane into four half-size phase planes by pixel parity and
 * merge them back. Phase k holds the pixels at column parity k & 1 and row parity k >> 1. Merges
 * can cover a whole plane or a block taken from an offset in the phases. The three-channel
 * variants write into interleaved ARGB or RGB buffers, with an optional YCbCr-to-RGB conversion.
 * Refused calls must return 0 and leave the destination as it was.
 */
#include "colour/phase_movers.h"

#include <gtest/gtest.h>

#include <vector>

#include "planes/plane_copy.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;
using namespace vxtest::colour;

template <class T>
struct Phases {
  PlaneBuf<T> p[4];
  Phases(int w, int h) {
    for (int k = 0; k < 4; ++k) {
      p[k].resize(w, h);
      // Each phase is filled with pattern's values for its own k, plus 1.
      vxtest::fill(p[k], [k](int x, int y) { return pattern(x, y, k) + 1; });
    }
  }
};

TEST(PhaseMovers, SplitIsTheInverseOfMerge) {
  PlaneBuf<uint8_t> src(8, 6);
  vxtest::fill(src, [](int x, int y) { return pattern(x, y); });
  PlaneBuf<uint8_t> p[4];
  for (auto& q : p) q.resize(4, 3);
  // Phase planes larger than half the source are accepted; only their top-left 4x3 is written.
  p[3].resize(5, 4);  // larger phase planes are fine
  ASSERT_EQ(vx::splitPhases_8u(src, p[0], p[1], p[2], p[3]), 1);
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(p[k].at(x, y), src.at(2 * x + (k & 1), 2 * y + (k >> 1)));
  PlaneBuf<uint8_t> back(9, 7);
  // The destination is one column and one row larger than 2 * 4 by 2 * 3. The merge fills only
  // 8x6, so the rest keeps 0xEE.
  vx::setPlane_8u(0xEE, back);
  ASSERT_EQ(vx::mergePhases_8u(p[0], p[1], p[2], p[3], back), 1);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(back.at(x, y), x < 8 && y < 6 ? src.at(x, y) : 0xEE);
}

TEST(PhaseMovers, SizeMismatchesAreRefused) {
  PlaneBuf<uint8_t> src(9, 8), p[4];
  for (auto& q : p) {
    q.resize(4, 4);
    vx::setPlane_8u(3, q);
  }
  // A 9-wide source would need 5 phase columns, so the split is refused and the phases keep their
  // 3s.
  EXPECT_EQ(vx::splitPhases_8u(src, p[0], p[1], p[2], p[3]), 0);
  for (auto& q : p)
    for (uint8_t v : vxtest::samples(q)) EXPECT_EQ(v, 3);
  PlaneBuf<uint8_t> smallPhase(3, 4);
  PlaneBuf<uint8_t> exact(8, 8);
  // An 8-wide source needs 4 phase columns, and phase 1 has only 3.
  EXPECT_EQ(vx::splitPhases_8u(exact, p[0], smallPhase, p[2], p[3]), 0);  // would write past it
  Phases<int16_t> ph(4, 4);
  PlaneBuf<int16_t> narrow(7, 8), low(8, 7);
  EXPECT_EQ(vx::mergePhases_16s(ph.p[0], ph.p[1], ph.p[2], ph.p[3], narrow), 0);
  // Merging 4x4 phases needs a destination of at least 8x8, so both 7-sized destinations are
  // refused.
  EXPECT_EQ(vx::mergePhases_16s(ph.p[0], ph.p[1], ph.p[2], ph.p[3], low), 0);
}

// Reference of the block merge: every destination pixel whose phase
// position falls inside the block takes that phase's pixel.
template <class T>
void checkBlockMerge(const Phases<T>& ph, int srcX, int srcY, const PlaneBuf<T>& dst, int bx, int by, int bw, int bh,
                     T fill) {
  for (int Y = 0; Y < dst.height; ++Y)
    for (int X = 0; X < dst.width; ++X) {
      // i and j are block-relative phase coordinates, and k is the phase picked by the pixel's
      // parity.
      const int i = X / 2 - bx, j = Y / 2 - by, k = (X & 1) + 2 * (Y & 1);
      // A pixel counts only if its source, offset by srcX and srcY, still lies inside the phase
      // planes. With srcX 3 in 6-wide phases, a 6-wide block keeps 3 columns.
      const bool inBlock = i >= 0 && i < bw && j >= 0 && j < bh && srcX + i < ph.p[0].width && srcY + j < ph.p[0].height;
      EXPECT_EQ(dst.at(X, Y), inBlock ? ph.p[k].at(srcX + i, srcY + j) : fill) << X << "," << Y;
    }
}

TEST(PhaseMovers, BlockMergeWritesEveryPixelInsideTheDestination) {
  struct Case { int dw, dh, srcX, srcY, bx, by, bw, bh; };
  const Case cases[] = {
      {8, 8, 0, 0, 2, 2, 2, 2},    // reaches the last column and row of an even destination
      {8, 8, 1, 2, 0, 0, 3, 2},    // inside, from a source offset
      {7, 9, 0, 0, 1, 2, 5, 5},    // odd destination, block passes both edges
      {12, 10, 3, 3, 0, 0, 6, 6},  // clipped by the phase planes (6 - 3 = 3 columns left)
      {8, 8, 0, 0, 3, 3, 1, 1},    // the very last phase pixel
      {8, 8, 0, 0, 1, 1, 0, 4},    // empty block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " block " << c.bx << "," << c.by << " " << c.bw << "x" << c.bh);
    Phases<uint8_t> ph(6, 6);
    PlaneBuf<uint8_t> dst(c.dw, c.dh);
    // The destination is zeroed, so every pixel the merge skips reads as the fill value 0.
    vx::setPlane_8u(0, dst);
    EXPECT_EQ(vx::mergePhasesBlock_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], c.srcX, c.srcY, dst, c.bx, c.by, c.bw, c.bh), 1);
    // In the odd 7x9 case the block reaches phase columns 1..5, but only destination columns 2..6
    // exist and must be written.
    checkBlockMerge<uint8_t>(ph, c.srcX, c.srcY, dst, c.bx, c.by, c.bw, c.bh, 0);
    Phases<int16_t> p16(6, 6);
    PlaneBuf<int16_t> d16(c.dw, c.dh);
    vx::setPlane_16s(-9, d16);
    EXPECT_EQ(vx::mergePhasesBlock_16s(p16.p[0], p16.p[1], p16.p[2], p16.p[3], c.srcX, c.srcY, d16, c.bx, c.by, c.bw, c.bh), 1);
    checkBlockMerge<int16_t>(p16, c.srcX, c.srcY, d16, c.bx, c.by, c.bw, c.bh, -9);
  }
}

TEST(PhaseMovers, BlockOriginOutsideIsRefused) {
  Phases<int16_t> ph(4, 4);
  PlaneBuf<int16_t> dst(8, 8);
  vx::setPlane_16s(5, dst);
  // Entries are {bx, by, srcX, srcY}. A block column of 4 or row of 4 falls outside the 8x8
  // destination, and negative offsets are refused as well.
  const int bad[][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -2}};
  for (const auto& b : bad)
    EXPECT_EQ(vx::mergePhasesBlock_16s(ph.p[0], ph.p[1], ph.p[2], ph.p[3], b[2], b[3], dst, b[0], b[1], 2, 2), 0);
  // None of the refused calls may have written into the destination.
  for (int16_t v : vxtest::samples(dst)) EXPECT_EQ(v, 5);
}

struct Phases3 {
  Plane3Buf<uint8_t> p[4];
  Phases3(int w, int h) {
    for (int k = 0; k < 4; ++k) {
      p[k].resize(w, h);
      // The index 4 * c + k gives every channel of every phase its own pattern.
      vxtest::fill(p[k], [k](int c, int x, int y) { return 40 + (pattern(x, y, 4 * c + k) % 180); });
    }
  }
};

TEST(PhaseMovers, PhasesIntoARGBFrame) {
  for (int convert = 0; convert < 2; ++convert) {
    SCOPED_TRACE(convert);
    // Each row holds 9 pixels of four bytes plus 8 bytes of padding.
    const int fw = 9, fh = 8, rowBytes = 4 * fw + 8;
    Phases3 ph(5, 5);
    std::vector<uint8_t> frame(rowBytes * fh, 0x5A);
    Plane3Buf<uint8_t> scratch;  // sized by the call
    const int srcX = 1, srcY = 0, bx = 1, by = 1, bw = 4, bh = 4;
    ASSERT_EQ(vx::phases3ToARGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], srcX, srcY, frame.data(), rowBytes, fw, fh, bx,
                                     by, bw, bh, convert, scratch),
              1);
    for (int Y = 0; Y < fh; ++Y)
      for (int X = 0; X < fw; ++X) {
        const uint8_t* px = &frame[Y * rowBytes + 4 * X];
        // The alpha byte of every pixel keeps 0x5A, whether or not the block covered it.
        EXPECT_EQ(px[0], 0x5A);
        // The block starts at phase column 1 and runs to destination columns 2..9. The frame is 9
        // wide, so the last pixel written is column 8.
        const int i = X / 2 - bx, j = Y / 2 - by, k = (X & 1) + 2 * (Y & 1);
        const bool inBlock = i >= 0 && i < bw && j >= 0 && j < bh;
        Rgb want{0x5A, 0x5A, 0x5A};
        if (inBlock) {
          const Rgb yc{double(ph.p[k].at(0, srcX + i, srcY + j)), double(ph.p[k].at(1, srcX + i, srcY + j)),
                       double(ph.p[k].at(2, srcX + i, srcY + j))};
          // With convert set, the studio-range YCbCr-to-RGB formula is applied with rounding,
          // within 1. Otherwise the bytes are copied exactly.
          want = convert ? refToRGB8(yc) : yc;
        }
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c + 1], channel(want, c), convert && inBlock ? 1 : 0) << X << "," << Y;
      }
    // Block column 5 starts at destination column 10, beyond the 9-wide frame.
    EXPECT_EQ(vx::phases3ToARGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], 0, 0, frame.data(), rowBytes, fw, fh, 5, 0, 1, 1,
                                     convert, scratch),
              0);
    EXPECT_EQ(vx::phases3ToARGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], 0, 0, nullptr, rowBytes, fw, fh, 0, 0, 1, 1,
                                     convert, scratch),
              0);
  }
}

TEST(PhaseMovers, PhasesIntoRGBBuffer) {
  // The pitch is counted in samples: 3 * 2 * 3 + 3 = 21, one padding pixel per row. Five rows
  // write phase row 2 only into even row 4.
  const int w = 3, h = 3, pitch = 3 * 2 * w + 3, rows = 5;  // odd row count: phase rows 0..2 / 0..1
  for (int convert = 0; convert < 2; ++convert) {
    SCOPED_TRACE(convert);
    Phases3 p8(w, h);
    std::vector<uint8_t> b8(pitch * 2 * h, 7);
    Plane3Buf<uint8_t> scratch;
    ASSERT_EQ(vx::phases3ToRGB2X_8u(p8.p[0], p8.p[1], p8.p[2], p8.p[3], b8.data(), pitch, 0, rows, convert, scratch), 1);
    Plane3Buf<int16_t> p16[4];
    for (int k = 0; k < 4; ++k) {
      p16[k].resize(w, h);
      // Channel 0 carries Y around 8000 and up, while the chroma channels are spread around -2500.
      vxtest::fill(p16[k], [k](int c, int x, int y) { return c == 0 ? 8000 + pattern(x, y, k) * 40 : pattern(x, y, k + c) * 20 - 2500; });
    }
    std::vector<int16_t> b16(pitch * 2 * h, 7);
    ASSERT_EQ(vx::phases3ToRGB2X_16s(p16[0], p16[1], p16[2], p16[3], b16.data(), pitch, 0, rows, convert), 1);
    for (int Y = 0; Y < 2 * h; ++Y)
      for (int X = 0; X < pitch / 3; ++X) {
        const int k = (X & 1) + 2 * (Y & 1), i = X / 2, j = Y / 2;
        // Row 5 and the padding pixel at X = 6 must keep their 7s.
        const bool written = Y < rows && X < 2 * w;
        Rgb w8{7, 7, 7}, w16{7, 7, 7};
        if (written) {
          const Rgb y8{double(p8.p[k].at(0, i, j)), double(p8.p[k].at(1, i, j)), double(p8.p[k].at(2, i, j))};
          const Rgb y16{double(p16[k].at(0, i, j)), double(p16[k].at(1, i, j)), double(p16[k].at(2, i, j))};
          w8 = convert ? refToRGB8(y8) : y8;
          w16 = y16;
          if (convert) {
            const Rgb v = refFromYUV(y16);
            // The 16-bit conversion follows the YUV formula with signed saturation, while the
            // 8-bit one uses the studio-range YCbCr formula.
            w16 = {double(roundSat(v.a, -32768, 32767)), double(roundSat(v.b, -32768, 32767)), double(roundSat(v.c, -32768, 32767))};
          }
        }
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(b8[Y * pitch + 3 * X + c], channel(w8, c), convert && written ? 1 : 0) << X << "," << Y;
          EXPECT_NEAR(b16[Y * pitch + 3 * X + c], channel(w16, c), convert && written ? 1 : 0) << X << "," << Y;
        }
      }
    // Six pixels of three samples need 18 per row, so a pitch of 17 is refused.
    EXPECT_EQ(vx::phases3ToRGB2X_16s(p16[0], p16[1], p16[2], p16[3], b16.data(), 6 * w - 1, 0, rows, convert), 0);
    EXPECT_EQ(vx::phases3ToRGB2X_8u(p8.p[0], p8.p[1], p8.p[2], p8.p[3], nullptr, pitch, 0, rows, convert, scratch), 0);
  }
}

}  // namespace
