// A thumbnail's samples from the final's tiles: wherever its area lies
// (across the tiles' overlaps, sampled at a step, reaching past the filter
// rectangle's side), each sample is the pixel the whole run's tiles put
// together give at that place of the image.
#include "plugin/render/thumbnail_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace plugin;

constexpr int kWidth = 2400, kHeight = 1600;  // 3 x 3 tiles

// The image's input: packed rows of kWidth x kHeight.
std::vector<uint8_t> input() {
  std::vector<uint8_t> in(size_t(kWidth) * kHeight * 3);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t((i * 7 + i / 4801) % 251);
  return in;
}

// A stand-in for the engine whose tiles differ where they overlap: each
// output pixel depends on its place inside the tile it was rendered in.
int engine(const uint8_t* in, int64_t inRowBytes, uint8_t* out, int64_t outRowBytes, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        out[outRowBytes * y + 3 * x + c] = uint8_t(in[inRowBytes * y + 3 * x + c] + 40 * (x % 5) + 17 * (y % 3));
  return 1;
}

TEST(ThumbnailTiles, EachSampleIsTheFinalsPixelAtItsPlace) {
  const std::vector<uint8_t> in = input();
  // The whole run's picture, from all of its tiles.
  FaithfulView whole;
  ASSERT_TRUE(whole.plan(kWidth, kHeight, false, 0, {}, 0, 0, kWidth, kHeight));
  ASSERT_EQ(whole.render(in.data(), int64_t(kWidth) * 3, engine), 1);
  std::vector<uint8_t> final(in.size());
  whole.copyView(final.data(), int64_t(kWidth) * 3);

  const struct {
    const char* what;
    host::Rect16 filter, area;  // the area in sampled pixels at `step`
    int step;
    size_t tiles;  // under its samples
  } cases[] = {
      {"at the centre, across the overlaps", {0, 0, kHeight, kWidth}, {656, 976, 944, 1424}, 1, 9},
      {"inside one tile", {0, 0, kHeight, kWidth}, {10, 20, 298, 468}, 1, 1},
      {"at step 2 towards a corner", {0, 0, kHeight, kWidth}, {500, 900, 788, 1348}, 2, 4},
      // The filter rectangle starts at 5, 7: its first sampled pixel at
      // step 3 (coordinate 1 or 2, pixel 3 or 6) lies before its side.
      {"reaching past the side", {7, 5, kHeight + 7, kWidth + 5}, {2, 1, 290, 449}, 3, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::FilterRecord r{};
    r.imageMode = host::kModeRGBColor;
    r.filterRect = c.filter;
    r.inRect = c.area;
    const ThumbnailSamples samples = thumbnailSamplesOf(r, c.step);
    ASSERT_EQ(samples.xs.size(), size_t(host::rectWidth(c.area)));
    ASSERT_EQ(samples.ys.size(), size_t(host::rectHeight(c.area)));
    ThumbnailTiles tiles;
    ASSERT_TRUE(tiles.plan(kWidth, kHeight, false, 0, {}, samples));
    const std::vector<TileBlock> missing = tiles.missingTiles();
    EXPECT_EQ(missing.size(), c.tiles);
    for (const TileBlock& t : missing) {
      EXPECT_FALSE(tiles.complete());
      std::vector<uint8_t> out(size_t(t.width()) * t.height() * 3);
      engine(in.data() + (int64_t(t.top) * kWidth + t.left) * 3, int64_t(kWidth) * 3, out.data(), int64_t(t.width()) * 3,
             t.width(), t.height());
      EXPECT_TRUE(tiles.keep({}, t.x.first, t.y.first, t.width(), t.height(), std::move(out)));
    }
    ASSERT_TRUE(tiles.complete());
    const std::vector<uint8_t> got = tiles.samples();
    ASSERT_EQ(got.size(), samples.xs.size() * samples.ys.size() * 3);
    int wrong = 0;
    for (size_t j = 0; j < samples.ys.size(); ++j)
      for (size_t i = 0; i < samples.xs.size(); ++i) {
        // The image pixel the host's sampled rectangle holds there, within the filter rectangle.
        const int x = std::clamp(int(c.area.left + i) * c.step - c.filter.left, 0, kWidth - 1);
        const int y = std::clamp(int(c.area.top + j) * c.step - c.filter.top, 0, kHeight - 1);
        for (int k = 0; k < 3; ++k)
          wrong += got[(j * samples.xs.size() + i) * 3 + size_t(k)] != final[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(k)];
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
