/*
 * Tests the block copies between a frame of four-sample pixels and a buffer of three-sample
 * pixels, with 16-bit and 8-bit samples. The writers copy a buffer block into the frame and fill
 * three colour samples, after the skipped first sample for ARGB or at the start for RGBX. They
 * leave the fourth sample and the row padding untouched, and the clamped 16-bit writer turns
 * negatives into 0. The readers fill a buffer block from a frame origin that may lie outside the
 * frame, repeating edge pixels, and refuse blocks that miss it. Both refuse bad pointers, pitches
 * and out-of-range blocks without writing, and return 1 for an empty block.
 */
#include "planes/rgb_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vxtest::pattern;

// Frame pixel (X, Y) at sample Y * framePitch + 4 X; buffer pixel at
// Y * bufferPitch + 3 X (pitches in samples).
constexpr int kFW = 6, kFH = 5, kFramePitch = 4 * kFW + 3;

// Writer arguments in call order: frame, frame pitch, frame x and y, block width and height,
// buffer, buffer pitch, buffer x and y.
template <class T>
using Writer = int (*)(T*, int32_t, int32_t, int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t);
// Reader arguments in call order: buffer, buffer pitch, block width and height, frame, frame
// pitch, frame width and height, origin x and y.
template <class T>
using Reader = int (*)(T*, int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, int32_t, int32_t);

template <class T>
struct WriterCase {
  Writer<T> f;
  // Index within a frame pixel where the colour triple starts: 1 for the ARGB forms, 0 for RGBX.
  int first;
  // Marks the forms that replace negative samples, with 0 when writing and with 32767 when
  // reading.
  bool clamp;
  const char* name;
};

template <class T>
void checkWriter(const WriterCase<T>& c) {
  SCOPED_TRACE(c.name);
  // One spare sample per buffer row, which the tests never expect to be read.
  const int bw = 5, bh = 4, bufferPitch = 3 * bw + 1;
  std::vector<T> buffer(size_t(bufferPitch) * bh);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = T(pattern(int(i), 2) - (sizeof(T) == 2 ? 100 : 0));
  // Block 3 x 2 from buffer (1, 2) to frame (2, 1).
  std::vector<T> frame(size_t(kFramePitch) * kFH, T(77));
  ASSERT_EQ(c.f(frame.data(), kFramePitch, 2, 1, 3, 2, buffer.data(), bufferPitch, 1, 2), 1);
  for (int y = 0; y < kFH; ++y)
    for (int s = 0; s < kFramePitch; ++s) {
      // Frame sample s belongs to pixel s / 4. k is its colour index after removing the start
      // offset, so the skipped sample gets -1 or 3 and stays 77.
      const int x = s / 4, k = s % 4 - c.first;
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3 && s < 4 * kFW && k >= 0 && k < 3;
      T want = 77;
      if (inside) {
        // Frame pixel (x, y) takes buffer pixel (x - 1, y + 1); for example, frame (2, 1) takes
        // buffer (1, 2).
        want = buffer[size_t(y - 1 + 2) * bufferPitch + 3 * (x - 2 + 1) + k];
        if (c.clamp && want < 0) want = 0;
      }
      ASSERT_EQ(frame[size_t(y) * kFramePitch + s], want) << x << "," << y << " sample " << s % 4;
    }
  // Refusals write nothing; an empty block is done.
  const auto before = frame;
  EXPECT_EQ(c.f(frame.data(), kFramePitch, -1, 0, 2, 2, buffer.data(), bufferPitch, 0, 0), 0);
  EXPECT_EQ(c.f(frame.data(), kFramePitch, 0, 0, 2, 2, buffer.data(), bufferPitch, 0, -1), 0);
  EXPECT_EQ(c.f(frame.data(), kFramePitch, 5, 0, 2, 2, buffer.data(), bufferPitch, 0, 0), 0);  // past the pitch
  // Buffer x 4 with width 2 needs pixel 5, samples 15 to 17, which is past the 16-sample pitch.
  EXPECT_EQ(c.f(frame.data(), kFramePitch, 0, 0, 2, 2, buffer.data(), bufferPitch, 4, 0), 0);
  EXPECT_EQ(c.f(nullptr, kFramePitch, 0, 0, 2, 2, buffer.data(), bufferPitch, 0, 0), 0);
  // An empty block returns 1 even with a null buffer.
  EXPECT_EQ(c.f(frame.data(), kFramePitch, 0, 0, 0, 2, nullptr, bufferPitch, 0, 0), 1);
  EXPECT_EQ(frame, before);
}

TEST(RgbBlocks, Writers) {
  checkWriter<int16_t>({vx::rgbToARGBBlockClamp_16s, 1, true, "clamp 16s"});
  checkWriter<int16_t>({vx::rgbToARGBBlock_16s, 1, false, "16s"});
  checkWriter<uint8_t>({vx::rgbToARGBBlock_8u, 1, false, "8u"});
  checkWriter<uint8_t>({vx::rgbToRGBXBlock_8u, 0, false, "RGBX 8u"});
  int16_t px[4] = {5, 5, 5, 5};
  const int16_t rgb[3] = {-7, 32767, -32768};
  // Sample 0 keeps its 5, -7 and -32768 become 0, and 32767 passes unchanged.
  ASSERT_EQ(vx::rgbToARGBBlockClamp_16s(px, 4, 0, 0, 1, 1, rgb, 3, 0, 0), 1);
  EXPECT_EQ(std::vector<int16_t>(px, px + 4), (std::vector<int16_t>{5, 0, 32767, 0}));
}

template <class T>
struct ReaderCase {
  Reader<T> f;
  int first;
  bool clamp;
  const char* name;
};

// Every origin around the frame, blocks smaller and larger than it, against
// the rule: buffer pixel (i, j) = frame pixel (clamp(x + i), clamp(y + j)).
template <class T>
void checkReader(const ReaderCase<T>& c) {
  SCOPED_TRACE(c.name);
  std::vector<T> frame(size_t(kFramePitch) * kFH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = T(pattern(int(i), 5) * 131);
  for (int bw : {1, 3, 9})
    for (int bh : {1, 2, 8})
      for (int x = -bw; x <= kFW; ++x)
        for (int y = -bh; y <= kFH; ++y) {
          // Two spare samples a row, which must stay 11.
          const int bufferPitch = 3 * bw + 2;
          std::vector<T> buffer(size_t(bufferPitch) * bh, T(11));
          // A block is accepted only if it shares at least one pixel with the frame; otherwise the
          // call returns 0 and the buffer keeps its 11s.
          const bool overlaps = x + bw > 0 && x < kFW && y + bh > 0 && y < kFH;
          ASSERT_EQ(c.f(buffer.data(), bufferPitch, bw, bh, frame.data(), kFramePitch, kFW, kFH, x, y),
                    overlaps ? 1 : 0)
              << x << "," << y << " " << bw << "x" << bh;
          for (int j = 0; j < bh; ++j)
            for (int s = 0; s < bufferPitch; ++s) {
              const int i = s / 3, k = s % 3;
              T want = 11;
              if (overlaps && i < bw) {
                // Positions outside take the nearest edge pixel by clamping each coordinate; for
                // example, origin x -2 maps i 0 to 2 onto columns 0, 0, 0.
                want = frame[size_t(std::clamp(y + j, 0, kFH - 1)) * kFramePitch + 4 * std::clamp(x + i, 0, kFW - 1) +
                             c.first + k];
                if (c.clamp && want < 0) want = T(32767);
              }
              ASSERT_EQ(buffer[size_t(j) * bufferPitch + s], want)
                  << "block " << x << "," << y << " " << bw << "x" << bh << " at " << i << "," << j << " k" << k;
            }
        }
}

TEST(RgbBlocks, Readers) {
  checkReader<int16_t>({vx::argbToRGBBlockClamp_16s, 1, true, "clamp 16s"});
  checkReader<int16_t>({vx::argbToRGBBlock_16s, 1, false, "16s"});
  checkReader<uint8_t>({vx::argbToRGBBlock_8u, 1, false, "8u"});
  checkReader<uint8_t>({vx::rgbxToRGBBlock_8u, 0, false, "RGBX 8u"});
}

TEST(RgbBlocks, ReaderCases) {
  // A stored 32768 (negative as a short) reads as 32767.
  const int16_t px[4] = {0, int16_t(-32768), 12, -1};
  int16_t out[3];
  ASSERT_EQ(vx::argbToRGBBlockClamp_16s(out, 3, 1, 1, px, 4, 1, 1, 0, 0), 1);
  EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{32767, 12, 32767}));
  // Origin (-2, 0): buffer columns 0 and 1 repeat the frame's column 0.
  const uint8_t f8[2 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 2 x 2 pixels
  uint8_t b8[2 * 9];
  ASSERT_EQ(vx::argbToRGBBlock_8u(b8, 9, 3, 2, f8, 8, 2, 2, -2, 0), 1);
  EXPECT_EQ(std::vector<uint8_t>(b8, b8 + 18),
            (std::vector<uint8_t>{2, 3, 4, 2, 3, 4, 2, 3, 4, 10, 11, 12, 10, 11, 12, 10, 11, 12}));
  // A block past the bottom edge by 3 rows repeats the last copied row 3 times.
  const int16_t f16[3 * 4] = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};  // 1 x 3 pixels
  int16_t b16[5 * 3];
  // Frame rows 1 and 2 hold 4, 5, 6 and 7, 8, 9, and block rows 2 to 4 lie past the frame.
  ASSERT_EQ(vx::argbToRGBBlock_16s(b16, 3, 1, 5, f16, 4, 1, 3, 0, 1), 1);
  EXPECT_EQ(std::vector<int16_t>(b16, b16 + 15), (std::vector<int16_t>{4, 5, 6, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}));
}

TEST(RgbBlocks, ReaderRefusals) {
  std::vector<uint8_t> frame(size_t(kFramePitch) * kFH, 1), buffer(3 * 4 * 4, 9);
  const auto before = buffer;
  EXPECT_EQ(vx::argbToRGBBlock_8u(nullptr, 12, 4, 4, frame.data(), kFramePitch, kFW, kFH, 0, 0), 0);
  EXPECT_EQ(vx::argbToRGBBlock_8u(buffer.data(), 12, 4, 4, nullptr, kFramePitch, kFW, kFH, 0, 0), 0);
  // A pitch of 11 is below the 12 samples of four three-sample pixels.
  EXPECT_EQ(vx::argbToRGBBlock_8u(buffer.data(), 11, 4, 4, frame.data(), kFramePitch, kFW, kFH, 0, 0), 0);
  // A frame pitch of 23 is below the 24 samples of six four-sample pixels.
  EXPECT_EQ(vx::argbToRGBBlock_8u(buffer.data(), 12, 4, 4, frame.data(), 4 * kFW - 1, kFW, kFH, 0, 0), 0);
  // A frame of zero width, and below it a negative block width, are refused.
  EXPECT_EQ(vx::argbToRGBBlock_8u(buffer.data(), 12, 4, 4, frame.data(), kFramePitch, 0, kFH, 0, 0), 0);
  EXPECT_EQ(vx::argbToRGBBlock_8u(buffer.data(), 12, -4, 4, frame.data(), kFramePitch, kFW, kFH, 0, 0), 0);
  // A zero-width block returns 1 and writes nothing.
  EXPECT_EQ(vx::argbToRGBBlock_8u(buffer.data(), 12, 0, 4, frame.data(), kFramePitch, kFW, kFH, 0, 0), 1);
  EXPECT_EQ(buffer, before);
}

}  // namespace
