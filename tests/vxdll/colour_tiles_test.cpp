// The colour-only route must give the picture, the progress calls and a
// cancel exactly as the tile walk through the planes does. The walk is what
// runs when the installed pipeline is anything but processTile itself, so a
// pipeline that only forwards to processTile is the reference.
#include <gtest/gtest.h>

#include "tests/engine_common/leak_checked.h"
#include "tests/vxdll/entry_testing.h"
#include "vxdll/tile_runner.h"
#include "vxdll/tile_params.h"

namespace {

namespace et = entrytest;
using et::Picture;

using ColourTiles = kltest::LeakChecked;

// Installed through PipelineScope, this pipeline is not processTile itself, so the entry takes the
// plane walk while doing the same per-tile work.
void forwardToProcessTile(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams& p) {
  processTile(r, g, b, p);
}

struct Colour {
  const char* what;
  float contrast, brightness, saturation;
};

// The first entry keeps contrast and saturation at 1 and brightness at 0; the others move all
// three.
const Colour kColours[] = {
    {"the plug-in's defaults", 1.0f, 0.0f, 1.0f},
    {"contrast, brightness and saturation", 1.4f, 0.12f, 0.7f},
    {"grey and dark", 0.5f, -0.3f, 0.0f},
    {"strong", 3.0f, 0.4f, 2.5f},
};

// What one run leaves: the entry's result, the output bytes, the progress values the host received
// in order, and the host's allocation and free counts.
struct Painted {
  klResult result;
  std::vector<unsigned char> out;
  std::vector<int32_t> progress;
  int allocs, frees;
};

// ThreadsScope sets the thread count for this call. cancelAt becomes the host's cancelAtCall, with
// 0 for no cancel. The output starts filled with 0x3C, and every entry argument except contrast,
// brightness and saturation is fixed.
Painted paint(const Picture& in, int32_t scale, const Colour& c, int threads, int cancelAt = 0) {
  et::ThreadsScope scope(threads);
  Picture out(in.format, in.width, in.height, 1, 0x3C);
  et::Host host;
  host.cancelAtCall = cancelAt;
  klImageDesc d = et::describe(in, out, host);
  d.scale = scale;
  const klResult r = klDravelRGB2(&d, 0, 0, 0.0f, 0.0f, c.contrast, c.brightness, c.saturation, 1.0f, 0.0f, 1.0f,
                                  39.27f, 0.0f, 0.1f, 0, 98.48f, 0.0f, 10, 31.33f, 0.0f);
  return Painted{r, out.bytes, host.progressDone, host.allocs, host.frees};
}

Painted paintThroughPlanes(const Picture& in, int32_t scale, const Colour& c, int threads, int cancelAt = 0) {
  et::PipelineScope through(forwardToProcessTile);
  return paint(in, scale, c, threads, cancelAt);
}

TEST(ColourTilesApply, OnlyTheColourStageWithoutItsCurve) {
  // params builds step-1 parameters from effectParams and varies only p3, p4, p6, p8, p9 and p16.
  // Their neutral values are 0, except p8, whose neutral value is 1.
  auto params = [](float p3, float p4, float p6, float p8, float p9, float p16) {
    return kl::paramsForStep(1, kl::effectParams(0, p3, p4, 1.0f, p6, 1.0f, p8, p9, 1.0f, 39.0f, 0.0f, 0.1f, 0, 98.0f,
                                                 p16, 10, 31.0f, 0.0f));
  };
  EXPECT_TRUE(kl::colourTilesApply(params(0, 0, 0, 1, 0, 0), KL_RGB8));
  // Small departures such as 0.01, 0.99 or p8 at 1.00005 still take the colour route; the cases
  // below show values in each slot that no longer do.
  EXPECT_TRUE(kl::colourTilesApply(params(0.01f, 0.99f, 0.99f, 1.00005f, 0.01f, 0.01f), KL_RGB16));
  // Among the formats tried, only KL_RGB8 and KL_RGB16 qualify; KL_ARGB8 is refused even with
  // neutral values.
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, 0, 1, 0, 0), KL_ARGB8));
  EXPECT_FALSE(kl::colourTilesApply(params(0.02f, 0, 0, 1, 0, 0), KL_RGB8));   // feature boost: the base layer
  EXPECT_FALSE(kl::colourTilesApply(params(0, 1.0f, 0, 1, 0, 0), KL_RGB8));    // an area: the base layer
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, 1.0f, 1, 0, 0), KL_RGB8));    // a plain white base
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, -1.0f, 1, 0, 0), KL_RGB8));   // a plain black base
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, 0, 1.5f, 0, 0), KL_RGB8));    // the power curve
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, 0, 1, 0.02f, 0), KL_RGB8));   // details
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, 0, 1, 0, 0.02f), KL_RGB8));   // edges
  // With a pipeline installed other than processTile, the route is refused even for neutral
  // values.
  et::PipelineScope through(forwardToProcessTile);
  EXPECT_FALSE(kl::colourTilesApply(params(0, 0, 0, 1, 0, 0), KL_RGB8));
}

TEST_F(ColourTiles, PictureAndProgressAsThroughThePlanes) {
  struct Case {
    const char* what;
    int32_t format, width, height, scale;
  };
  const Case cases[] = {
      {"8-bit, one tile", KL_RGB8, 61, 47, 1},
      {"16-bit, one tile", KL_RGB16, 64, 33, 1},
      {"8-bit, two tiles across", KL_RGB8, 1925, 40, 1},
      {"16-bit, two tiles down", KL_RGB16, 37, 1930, 1},
      {"8-bit, sampling step 3", KL_RGB8, 700, 90, 3},
      {"8-bit, a tile longer than the image", KL_RGB8, 3, 2, 1},
  };
  for (const Case& k : cases)
    for (const Colour& c : kColours) {
      SCOPED_TRACE(std::string(k.what) + ", " + c.what);
      Picture in(k.format, k.width, k.height, 1);
      in.randomise(static_cast<uint32_t>(k.width * 31 + k.height));
      // The reference is the single-threaded plane walk. The colour route must match it with 1 to
      // 16 threads in result, picture and progress sequence, and it must free everything it
      // allocated.
      const Painted want = paintThroughPlanes(in, k.scale, c, 1);
      ASSERT_EQ(want.result, KL_DONE);
      for (int threads : {1, 2, 3, 8, 16}) {
        SCOPED_TRACE(threads);
        const Painted got = paint(in, k.scale, c, threads);
        EXPECT_EQ(got.result, KL_DONE);
        EXPECT_TRUE(got.out == want.out) << "the picture differs";
        EXPECT_EQ(got.progress, want.progress);
        EXPECT_EQ(got.frees, got.allocs);
      }
    }
}

TEST_F(ColourTiles, CancelAtEachTileLeavesWhatTheWalkLeft) {
  Picture in(KL_RGB8, 2600, 1930, 0);
  in.randomise(5);
  const Colour& c = kColours[1];
  // The progress calls of an uncancelled run count the tiles, and there are at least four for 2600
  // x 1930.
  const size_t tiles = paint(in, 1, c, 1).progress.size();
  ASSERT_GE(tiles, 4u);
  for (size_t at = 1; at <= tiles; ++at) {
    SCOPED_TRACE(at);
    // Cancelling at each progress call in turn, the colour route on 8 threads must stop with the
    // same picture and progress as the single-threaded walk.
    const Painted want = paintThroughPlanes(in, 1, c, 1, static_cast<int>(at));
    const Painted got = paint(in, 1, c, 8, static_cast<int>(at));
    EXPECT_EQ(want.result, KL_CANCELLED);
    EXPECT_EQ(got.result, KL_CANCELLED);
    EXPECT_TRUE(got.out == want.out) << "the picture differs";
    EXPECT_EQ(got.progress, want.progress);
    EXPECT_EQ(got.frees, got.allocs);
  }
}

}  // namespace
