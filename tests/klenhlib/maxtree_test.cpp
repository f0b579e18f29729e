/*
 * Checks the max-tree area opening (MaxTreeFilter::areaOpen on GIMG images) and the plain path
 * (buildMaxTree, then filterDirect or filterSubtractive on GrayImage) against a brute-force
 * reference that labels the 4-connected components of every upper level set. Fixtures are small
 * hand-made and seeded-noise planes, and thresholdsFor derives thresholds from each fixture's own
 * component sizes so that every keep/remove boundary is crossed. The MaxTreeTest fixture clears
 * fault injection around each test and compares heap and image block counts, so every test also
 * checks for leaks. Further tests cover the tree records, the helper functions, padded rows,
 * regions of interest, allocation failures and calls on several threads.
 */
#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/prim/alloc.h"

namespace {

// Plane of this file: one byte per pixel, rows packed with no padding, so pixel (x, y) sits at y *
// width + x.
struct Plane {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> v;  // packed, row after row
  uint8_t at(int32_t x, int32_t y) const { return v[static_cast<size_t>(y) * width + x]; }
};

// ---- Brute-force reference ------------------------------------------------
//
// For every level k, label the 4-connected components of {v >= k} by a plain
// stack fill. comp[k][p] is the area of p's component at level k (0 when
// v(p) < k).
struct Levels {
  // Holds 256 ints per pixel, about 1 KiB each, which is why the larger images below run the brute
  // force on only one plane.
  std::vector<std::vector<int32_t>> area;  // [256][N]
  // Starts at the highest byte so the first pass over the pixels lowers it to the true minimum.
  int minLevel = 255;
  // A component with no pixel at level k is the same pixel set as some component at a higher
  // level, so only the touching ones are distinct max-tree nodes.
  int64_t nodes = 0;  // components that touch their own level
};

// Floods every level from 0 to 255 over all pixels, so the cost is 256 flood passes per image; it
// is kept for the small fixtures and one larger plane.
Levels decompose(const Plane& img) {
  const int32_t w = img.width, h = img.height, n = w * h;
  Levels out;
  out.area.assign(256, std::vector<int32_t>(n, 0));
  for (uint8_t x : img.v) out.minLevel = std::min<int>(out.minLevel, x);
  std::vector<int32_t> label(n), stack;
  for (int k = 0; k < 256; ++k) {
    // Labels are per level: a component at k can split into several at k + 1, so nothing from the
    // previous level may carry over.
    std::fill(label.begin(), label.end(), -1);
    int32_t next = 0;
    std::vector<int32_t> sizes;
    std::vector<bool> touches;
    for (int32_t s = 0; s < n; ++s) {
      // Each pixel at or above k starts at most one fill, as the first fill that reaches it labels
      // it.
      if (img.v[s] < k || label[s] >= 0) continue;
      int32_t size = 0;
      bool touch = false;
      stack.assign(1, s);
      // Labelling on push rather than pop keeps a pixel from entering the stack twice, so size
      // counts each pixel exactly once.
      label[s] = next;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        ++size;
        // Marks components that contain a pixel of exactly level k; only those become nodes.
        touch = touch || img.v[p] == k;
        const int32_t x = p % w, y = p / w;
        // Neighbours in the order right, up, left, down; with no diagonals, pixels touching only
        // at corners fall into separate components.
        const int32_t nx[4] = {x + 1, x, x - 1, x}, ny[4] = {y, y - 1, y, y + 1};
        for (int i = 0; i < 4; ++i) {
          if (nx[i] < 0 || nx[i] >= w || ny[i] < 0 || ny[i] >= h) continue;
          const int32_t q = ny[i] * w + nx[i];
          if (img.v[q] >= k && label[q] < 0) {
            label[q] = next;
            stack.push_back(q);
          }
        }
      }
      sizes.push_back(size);
      touches.push_back(touch);
      ++next;
    }
    // Areas are written only after every component of the level is complete, since a size is final
    // only when its fill ends.
    for (int32_t p = 0; p < n; ++p)
      if (label[p] >= 0) out.area[k][p] = sizes[label[p]];
    for (bool t : touches) out.nodes += t ? 1 : 0;
  }
  return out;
}

// Area opening with the root rule: the highest level k above the image's
// minimum at which p's component reaches the threshold, or 0 when there is
// none (the root and everything removed into it output 0).
std::vector<uint8_t> referenceOpen(const Plane& img, const Levels& lv, int64_t threshold) {
  // Outputs start at 0 so pixels at the minimum level, and pixels whose every component is too
  // small, stay 0.
  std::vector<uint8_t> out(img.v.size(), 0);
  for (size_t p = 0; p < out.size(); ++p)
    for (int k = lv.minLevel + 1; k <= img.v[p]; ++k)
      if (lv.area[k][p] >= threshold) out[p] = static_cast<uint8_t>(k);
  return out;
}

// Subtractive rule: every level step above the minimum whose component
// reaches the threshold counts one, modulo 256.
std::vector<uint8_t> referenceSubtractive(const Plane& img, const Levels& lv, int64_t threshold) {
  // Areas shrink as k rises, since a component at a higher level lies inside one at a lower level,
  // so the passing levels run from the bottom up. For a 10-pixel blob of 7 on a background of 0
  // with threshold 5, every level 1 to 7 passes and the count is 7; with threshold 11 it is 0.
  std::vector<uint8_t> out(img.v.size(), 0);
  for (size_t p = 0; p < out.size(); ++p) {
    int count = 0;
    for (int k = lv.minLevel + 1; k <= img.v[p]; ++k) count += lv.area[k][p] >= threshold ? 1 : 0;
    out[p] = static_cast<uint8_t>(count);
  }
  return out;
}

// ---- Fixtures -------------------------------------------------------------

Plane make(std::string name, int32_t w, int32_t h, std::vector<uint8_t> v) { return Plane{std::move(name), w, h, std::move(v)}; }

// A flat plane of the given level; the opening must turn any such plane into all zeros.
Plane constant(int32_t w, int32_t h, uint8_t level) {
  return make("constant" + std::to_string(level), w, h, std::vector<uint8_t>(size_t(w) * h, level));
}

// Values are multiples of 255 / (levels - 1) in integer division: 4 levels give 0, 85, 170, 255,
// and 5 levels give 0, 63, 126, 189, 252. std::max keeps a single level from dividing by zero.
Plane noise(std::string name, int32_t w, int32_t h, int levels, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(size_t(w) * h);
  for (auto& x : v) x = static_cast<uint8_t>(rng() % levels * (255 / std::max(1, levels - 1)));
  return make(std::move(name), w, h, std::move(v));
}

// Covers flat planes, single peaks, nested plateaus, isolated pixels, gradients, noise, one-row
// and one-column planes, 256-deep nesting and single pixels.
std::vector<Plane> fixtures() {
  std::vector<Plane> f;
  f.push_back(constant(5, 4, 0));
  f.push_back(constant(5, 4, 77));
  f.push_back(make("singleBright", 5, 4,
                   {0, 0, 0, 0, 0,  //
                    0, 0, 200, 0, 0,  //
                    0, 0, 0, 0, 0,  //
                    0, 0, 0, 0, 0}));
  f.push_back(make("singleBrightOnGrey", 4, 3,
                   {10, 10, 10, 10,  //
                    10, 90, 10, 10,  //
                    10, 10, 10, 10}));
  // Plateaus of 3, 5 and 7 nested in a 9 x 7 field, and a separate blob.
  f.push_back(make("nestedPlateaus", 9, 7,
                   {0,  0,  0,  0,  0,  0,  0,  0,  0,   //
                    0,  50, 50, 50, 50, 50, 0,  0,  0,   //
                    0,  50, 120, 120, 50, 50, 0, 30, 30,  //
                    0,  50, 120, 200, 200, 50, 0, 30, 0,  //
                    0,  50, 50, 50, 50, 50, 0,  0,  0,   //
                    0,  0,  0,  0,  0,  0,  0,  80, 0,   //
                    0,  0,  0,  0,  0,  0,  0,  80, 0}));
  {
    std::vector<uint8_t> v;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 7; ++x) v.push_back((x + y) % 2 ? 180 : 20);
    f.push_back(make("checkerboard", 7, 6, v));
  }
  {
    std::vector<uint8_t> v;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 8; ++x) v.push_back(static_cast<uint8_t>(30 * x + 5 * y));
    f.push_back(make("gradient", 8, 5, v));
    std::vector<uint8_t> d;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) d.push_back(static_cast<uint8_t>(250 - 9 * (x + y)));
    f.push_back(make("descendingGradient", 6, 6, d));
  }
  f.push_back(noise("noise256", 13, 11, 256, 7));
  f.push_back(noise("noise4", 17, 9, 4, 11));
  f.push_back(noise("noise2", 12, 12, 2, 5));
  f.push_back(noise("row", 23, 1, 6, 3));
  f.push_back(noise("column", 1, 19, 6, 4));
  {
    // Every level nested in the next: floods 256 deep.
    std::vector<uint8_t> up(256), down(256);
    // In staircaseUp the component at level k is the pixels x >= k, of area 256 - k, so each level
    // adds one node nested in the one below it.
    for (int x = 0; x < 256; ++x) up[x] = static_cast<uint8_t>(x), down[x] = static_cast<uint8_t>(255 - x);
    f.push_back(make("staircaseUp", 256, 1, up));
    f.push_back(make("staircaseDown", 1, 256, down));
  }
  f.push_back(make("onePixel", 1, 1, {143}));
  f.push_back(make("onePixelZero", 1, 1, {0}));
  return f;
}

// Thresholds 0, 1, 2, every component size of the fixture (and one past
// it), larger than the image, and a few that need truncation.
std::vector<double> thresholdsFor(const Plane& img, const Levels& lv) {
  // -3 and 2.5 cover a negative and a fractional threshold; the set removes duplicates and keeps
  // the thresholds sorted.
  std::set<double> t = {-3.0, 0.0, 1.0, 2.0, 2.5};
  for (int k = 0; k < 256; ++k)
    for (int32_t a : lv.area[k])
      if (a > 0) {
        // For each component size a: a keeps it, a + 0.9 must act as a after truncation, and a + 1
        // is the first value that removes it.
        t.insert(a);
        t.insert(a + 0.9);
        t.insert(a + 1.0);
      }
  const double n = static_cast<double>(img.v.size());
  // One past the pixel count and 1e12 must remove everything above the minimum.
  t.insert(n + 1);
  t.insert(1e12);
  return {t.begin(), t.end()};
}

// ---- Helpers around the containers ---------------------------------------

void fill(GIMG<unsigned char>& g, const Plane& img) {
  // GIMG rows may be padded to stride, so the copy goes row by row and only width bytes each.
  for (int32_t y = 0; y < img.height; ++y) std::memcpy(g.row(y), &img.v[size_t(y) * img.width], img.width);
}

std::vector<uint8_t> read(const GIMG<unsigned char>& g) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < g.height; ++y) v.insert(v.end(), g.row(y), g.row(y) + g.width);
  return v;
}

// Every byte of the block: rows, padding and guard row.
std::vector<uint8_t> wholeBlock(const GIMG<unsigned char>& g) {
  const uint8_t* p = g.data;
  // Reads height + 1 rows of stride bytes, so a test can prove that nothing beyond the pixels was
  // written.
  return std::vector<uint8_t>(p, p + static_cast<size_t>(g.stride) * (g.height + 1));
}

struct GrayImageDeleter {
  // Lets GrayPtr free GrayImage blocks through freeGrayImage whichever way a test leaves.
  void operator()(GrayImage* g) const { freeGrayImage(g); }
};
using GrayPtr = std::unique_ptr<GrayImage, GrayImageDeleter>;

GrayPtr packed(const Plane& img) {
  // newGrayImage can return null, as the size tests below show; the copy is skipped and callers
  // assert on the pointer.
  GrayPtr g(newGrayImage(img.width, img.height));
  if (g) std::memcpy(g->pixels, img.v.data(), img.v.size());
  return g;
}

// Declared ahead because the larger-image test compares against it before its definition among the
// hand-checked cases.
std::vector<uint8_t> openPlane(const Plane& img, double area);

struct MaxTreeTest : ::testing::Test {
  void SetUp() override {
    // Clears any fault injection left armed by an earlier test before the baseline counts are
    // taken.
    prim::fault::reset();
    heap0 = prim::fault::liveHeapBlocks();
    images0 = prim::fault::liveImageBlocks();
  }
  void TearDown() override {
    // Disarms injection first, so a test that stopped early on an assertion cannot make later
    // allocations fail.
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveHeapBlocks(), heap0) << "heap blocks leaked";
    EXPECT_EQ(prim::fault::liveImageBlocks(), images0) << "image blocks leaked";
  }
  long heap0 = 0, images0 = 0;
};

// ---- Exactness ------------------------------------------------------------

TEST_F(MaxTreeTest, AreaOpenMatchesBruteForceOnEveryFixtureAndThreshold) {
  for (const Plane& img : fixtures()) {
    const Levels lv = decompose(img);
    for (double t : thresholdsFor(img, lv)) {
      GIMG<unsigned char> g(img.width, img.height);
      fill(g, img);
      MaxTreeFilter f;
      f.area = t;
      // ASSERT stops at the first mismatch so that a broken filter does not flood the log across
      // hundreds of thresholds.
      ASSERT_EQ(f.areaOpen(g), 0) << img.name << " area " << t;
      // The cast truncates toward zero: 2.5 becomes 2 and -3 stays -3, which the reference treats
      // as keeping every level.
      ASSERT_EQ(read(g), referenceOpen(img, lv, static_cast<int64_t>(t))) << img.name << " area " << t;
    }
  }
}

TEST_F(MaxTreeTest, DirectAndSubtractiveRulesMatchBruteForce) {
  for (const Plane& img : fixtures()) {
    const Levels lv = decompose(img);
    GrayPtr src = packed(img);
    GrayPtr dst(newGrayImage(img.width, img.height));
    ASSERT_TRUE(src && dst);
    MaxTree* tree = buildMaxTree(src.get());
    ASSERT_NE(tree, nullptr) << img.name;
    for (double t : thresholdsFor(img, lv)) {
      // Negative values and 1e12 cannot be converted to uint32_t (4e9 is below 2^32), so they are
      // left to the areaOpen test.
      if (t < 0 || t > 4e9) continue;
      const uint32_t th = static_cast<uint32_t>(t);
      // One tree serves every threshold and both rules, so the rules must leave the tree
      // unchanged.
      filterDirect(tree, src.get(), dst.get(), th);
      EXPECT_EQ(std::vector<uint8_t>(dst->pixels, dst->pixels + img.v.size()), referenceOpen(img, lv, th))
          << img.name << " direct " << th;
      filterSubtractive(tree, src.get(), dst.get(), th);
      EXPECT_EQ(std::vector<uint8_t>(dst->pixels, dst->pixels + img.v.size()), referenceSubtractive(img, lv, th))
          << img.name << " subtractive " << th;
    }
    freeMaxTree(tree);
  }
}

// The tree itself, checked against the level decomposition: one node per
// component that touches its level, areas and parents consistent, the root
// unique at the minimum and covering the image.
TEST_F(MaxTreeTest, TreeRecordsAreConsistentWithTheDecomposition) {
  for (const Plane& img : fixtures()) {
    const Levels lv = decompose(img);
    GrayPtr src = packed(img);
    ASSERT_TRUE(src);
    MaxTree* tree = buildMaxTree(src.get());
    ASSERT_NE(tree, nullptr);
    const int32_t n = static_cast<int32_t>(img.v.size());
    int32_t below = 0;
    int64_t nodeCount = 0;
    for (int k = 0; k < 256; ++k) {
      // levelStart counts pixels, not nodes: each level gets a block of node slots as large as its
      // pixel count, so a node's index stays below the image size.
      EXPECT_EQ(tree->levelStart[k], below) << img.name << " level " << k;
      int32_t here = 0;
      for (uint8_t x : img.v) here += x == k;
      // A level never has more nodes than pixels, which is what lets its block fit in those slots.
      EXPECT_LE(tree->levelCount[k], here);
      nodeCount += tree->levelCount[k];
      below += here;
    }
    // The node total must equal the number of components that touch their own level, no more and
    // no fewer.
    EXPECT_EQ(nodeCount, lv.nodes) << img.name;

    // Sized by pixel count because node indices stay below it.
    std::vector<int64_t> ownPixels(n, 0), childArea(n, 0);
    for (int32_t p = 0; p < n; ++p) {
      const int k = img.v[p];
      ASSERT_GE(tree->pixelNode[p], 0);
      ASSERT_LT(tree->pixelNode[p], tree->levelCount[k]);
      // pixelNode is the node's index within its level, so the global index adds that level's
      // levelStart.
      const int32_t i = tree->levelStart[k] + tree->pixelNode[p];
      ++ownPixels[i];
      // A pixel's node has the area of its component at the pixel's own level.
      EXPECT_EQ(tree->nodes[i].area, lv.area[k][p]) << img.name << " pixel " << p;
    }
    int roots = 0;
    for (int k = 0; k < 256; ++k)
      for (int32_t j = 0; j < tree->levelCount[k]; ++j) {
        const int32_t i = tree->levelStart[k] + j;
        const MaxTreeNode& node = tree->nodes[i];
        EXPECT_EQ(node.level, k);
        EXPECT_GT(ownPixels[i], 0) << "a node without pixels of its own";
        // The root is the only node that is its own parent; it must sit at the minimum level and
        // cover all pixels.
        if (node.parent == i) {
          ++roots;
          EXPECT_EQ(k, lv.minLevel);
          EXPECT_EQ(node.area, n);
        } else {
          // Parents lie strictly lower, so following parents always ends at the root.
          EXPECT_LT(tree->nodes[node.parent].level, k);
          childArea[node.parent] += node.area;
        }
      }
    EXPECT_EQ(roots, 1) << img.name;
    for (int k = 0; k < 256; ++k)
      for (int32_t j = 0; j < tree->levelCount[k]; ++j) {
        const int32_t i = tree->levelStart[k] + j;
        // Each non-root node adds its area to exactly one parent, so a node's area must be its own
        // pixels plus its children's areas.
        EXPECT_EQ(tree->nodes[i].area, ownPixels[i] + childArea[i]) << img.name << " node " << i;
      }
    freeMaxTree(tree);
  }
}

// A smooth slope with seeded noise and plain noise, larger than the fixtures
// above: areaOpen against the plain tree and the direct rule, and one of them
// against the brute force as well.
TEST_F(MaxTreeTest, AreaOpenAgreesWithThePlainTreeOnLargerImages) {
  // A fixed seed keeps the planes, and so any failure, the same on every run.
  std::mt19937 rng(77);
  std::vector<Plane> planes;
  {
    Plane slope{"slope", 160, 120, {}};
    for (int y = 0; y < slope.height; ++y)
      for (int x = 0; x < slope.width; ++x)
        slope.v.push_back(static_cast<uint8_t>(std::clamp<int>(20 + x + y / 2 + static_cast<int>(rng() % 9) - 4, 0, 255)));
    planes.push_back(std::move(slope));
  }
  planes.push_back(noise("noise256", 97, 83, 256, 5));
  planes.push_back(noise("noise16", 64, 50, 16, 6));
  for (size_t i = 0; i < planes.size(); ++i) {
    const Plane& img = planes[i];
    GrayPtr src = packed(img);
    GrayPtr dst(newGrayImage(img.width, img.height));
    ASSERT_TRUE(src && dst);
    MaxTree* tree = buildMaxTree(src.get());
    ASSERT_NE(tree, nullptr);
    // The 160 by 120 slope needs about 19.7 MB of areas; the noise planes are checked against the
    // plain tree only.
    const Levels lv = i == 0 ? decompose(img) : Levels{};
    for (uint32_t t : {2u, 25u, 400u, 6400u}) {
      filterDirect(tree, src.get(), dst.get(), t);
      const std::vector<uint8_t> plain(dst->pixels, dst->pixels + img.v.size());
      // Both paths must agree exactly, so a fault shared by both would pass here and is caught by
      // the brute force on the slope alone.
      EXPECT_EQ(openPlane(img, t), plain) << img.name << " area " << t;
      if (i == 0) {
        EXPECT_EQ(plain, referenceOpen(img, lv, t)) << img.name << " area " << t;
      }
    }
    freeMaxTree(tree);
  }
}

// ---- Hand-checked cases ---------------------------------------------------

// Blobs of 3 and 10 pixels on a flat background of 0.
Plane twoBlobs() {
  // The 9 blob has 3 pixels and the 7 blob 10, counting the lone 7 below the 3 by 3 block;
  // 0-valued pixels separate the two.
  return make("twoBlobs", 8, 5,
              {0, 9, 9, 9, 0, 0, 0, 0,  //
               0, 0, 0, 0, 0, 7, 7, 7,  //
               0, 0, 0, 0, 0, 7, 7, 7,  //
               0, 0, 0, 0, 0, 7, 7, 7,  //
               0, 0, 0, 0, 0, 0, 0, 7});
}

std::vector<uint8_t> openPlane(const Plane& img, double area) {
  GIMG<unsigned char> g(img.width, img.height);
  fill(g, img);
  MaxTreeFilter f;
  f.area = area;
  EXPECT_EQ(f.areaOpen(g), 0);
  return read(g);
}

TEST_F(MaxTreeTest, SmallBlobGoesLargeBlobStays) {
  const Plane img = twoBlobs();
  std::vector<uint8_t> noSmall = img.v;
  // Indices 1 to 3 are the 9 blob in the top row.
  for (int x = 1; x <= 3; ++x) noSmall[x] = 0;
  EXPECT_EQ(openPlane(img, 5.0), noSmall);
  // A threshold equal to the 10-pixel blob keeps it; 11 removes both blobs.
  EXPECT_EQ(openPlane(img, 10.0), noSmall);
  EXPECT_EQ(openPlane(img, 11.0), std::vector<uint8_t>(img.v.size(), 0));
}

TEST_F(MaxTreeTest, FractionalAreaIsTruncated) {
  // A 5-pixel plateau survives 5.9 (acts as 5) and goes at 6.0.
  const Plane img = make("five", 4, 3,
                         {0, 4, 4, 0,  //
                          0, 4, 4, 0,  //
                          0, 4, 0, 0});
  // 5.9 truncates to 5, which the 5-pixel plateau reaches.
  EXPECT_EQ(openPlane(img, 5.9), img.v);
  EXPECT_EQ(openPlane(img, 6.0), std::vector<uint8_t>(12, 0));
}

TEST_F(MaxTreeTest, NestedSpotFallsIntoItsPlateauNotTheBackground) {
  // A 1-pixel spot of 200 on a 6-pixel plateau of 60: with area 2 the spot
  // takes 60; with area 7 the plateau (spot included, 6 pixels) goes to 0.
  const Plane img = make("spot", 5, 3,
                         {0, 60, 60, 60, 0,  //
                          0, 60, 200, 60, 0,  //
                          0, 0, 0, 0, 0});
  std::vector<uint8_t> spotGone = img.v;
  // Index 7 is row 1, column 2: the spot falls to its plateau level rather than to the background.
  spotGone[7] = 60;
  EXPECT_EQ(openPlane(img, 2.0), spotGone);
  EXPECT_EQ(openPlane(img, 6.0), spotGone);
  EXPECT_EQ(openPlane(img, 7.0), std::vector<uint8_t>(15, 0));
}

TEST_F(MaxTreeTest, DiagonalNeighboursAreSeparateComponents) {
  const Plane img = make("diagonal", 3, 3,
                         {9, 0, 0,  //
                          0, 9, 0,  //
                          0, 0, 9});
  EXPECT_EQ(openPlane(img, 1.0), img.v);
  EXPECT_EQ(openPlane(img, 2.0), std::vector<uint8_t>(9, 0));
}

TEST_F(MaxTreeTest, LowestLevelComesOutAsZero) {
  // Whatever the constant level and the threshold, a flat image outputs 0;
  // a kept plateau keeps its level while the raised background goes to 0.
  for (uint8_t v : {0, 1, 128, 255})
    for (double a : {0.0, 1.0, 2.0, 1000.0})
      EXPECT_EQ(openPlane(constant(6, 2, v), a), std::vector<uint8_t>(12, 0)) << int(v) << " " << a;
  // The minimum 40 goes to 0, while the 90 pixels at indices 2 and 5 are vertical neighbours, an
  // area of 2, and stay.
  const Plane img = make("raised", 3, 2, {40, 40, 90, 40, 40, 90});
  EXPECT_EQ(openPlane(img, 2.0), std::vector<uint8_t>({0, 0, 90, 0, 0, 90}));
}

TEST_F(MaxTreeTest, SeedTiesDoNotChangeTheResult) {
  // Minimum pixels in different places: the result depends only on the image.
  Plane a = noise("ties", 9, 7, 3, 21);
  const Levels lv = decompose(a);
  // Thresholds 1, 3 and 8 on the tie-heavy plane, compared with the brute force.
  for (double t : {1.0, 3.0, 8.0}) EXPECT_EQ(openPlane(a, t), referenceOpen(a, lv, static_cast<int64_t>(t)));
  GrayPtr src = packed(a);
  MaxTree* tree = buildMaxTree(src.get());
  ASSERT_NE(tree, nullptr);
  // Raster order from index 0 finds the first minimum pixel.
  int32_t first = 0;
  while (a.v[first] != lv.minLevel) ++first;
  // The seed is the first minimum pixel in raster order, finished in the
  // root, which is the first (and only) node of the minimum level.
  EXPECT_EQ(tree->pixelNode[first], 0);
  EXPECT_EQ(tree->levelCount[lv.minLevel], 1);
  freeMaxTree(tree);
}

TEST_F(MaxTreeTest, ThresholdsOutsideTheUsualRange) {
  const Plane img = noise("range", 8, 6, 5, 9);
  const Levels lv = decompose(img);
  const std::vector<uint8_t> identity = referenceOpen(img, lv, 0);
  // -1e300 and NaN must behave like threshold 0: everything kept except the minimum level, which
  // still goes to 0.
  EXPECT_EQ(openPlane(img, -1e300), identity);
  EXPECT_EQ(openPlane(img, std::nan("")), identity);
  // Very large and infinite thresholds remove everything.
  EXPECT_EQ(openPlane(img, 1e300), std::vector<uint8_t>(img.v.size(), 0));
  EXPECT_EQ(openPlane(img, std::numeric_limits<double>::infinity()), std::vector<uint8_t>(img.v.size(), 0));
}

// ---- The auxiliary functions ----------------------------------------------

TEST_F(MaxTreeTest, NeighboursInOrderRightUpLeftDown) {
  struct Case {
    int32_t width, n, p;
    std::vector<int32_t> expected;
  } cases[] = {
      {3, 9, 4, {5, 1, 3, 7}}, {3, 9, 0, {1, 3}},  {3, 9, 2, {1, 5}},    {3, 9, 6, {7, 3}},
      {3, 9, 8, {5, 7}},       {5, 5, 2, {3, 1}},  {1, 4, 2, {1, 3}},    {1, 1, 0, {}},
      // Misuse: no width, or a pixel outside the image.
      {0, 9, 4, {}},           {3, 9, -1, {}},     {3, 9, 9, {}},
  };
  for (const Case& c : cases) {
    // -9 sentinels; only the first count entries are compared.
    int32_t out[4] = {-9, -9, -9, -9};
    const int32_t count = getNeighbours(c.width, c.n, c.p, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + count), c.expected) << c.width << " " << c.n << " " << c.p;
  }
}

TEST_F(MaxTreeTest, LevelQueuesAreCarvedByTheHistogram) {
  int32_t histogram[256] = {};
  histogram[0] = 3;
  histogram[2] = 5;
  histogram[255] = 2;
  // One buffer of 10 pixels is carved into per-level queues at offsets given by the counts of all
  // lower levels.
  LevelQueue* q = newLevelQueue(10, histogram);
  ASSERT_NE(q, nullptr);
  // Level 1 is empty, so queues 1 and 2 both start at 3; queue 3 starts at 3 + 5 = 8, and so does
  // 255 because levels 3 to 254 are empty.
  EXPECT_EQ(q[1].pixels - q[0].pixels, 3);
  EXPECT_EQ(q[2].pixels - q[0].pixels, 3);
  EXPECT_EQ(q[3].pixels - q[0].pixels, 8);
  EXPECT_EQ(q[255].pixels - q[0].pixels, 8);
  // Every queue starts empty.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(q[k].head + q[k].tail, 0);
  // The shared buffer starts zeroed.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q[0].pixels[i], 0);
  freeLevelQueue(q);
  histogram[1] = 1;  // 11 pixels cannot fit in 10
  EXPECT_EQ(newLevelQueue(10, histogram), nullptr);
}

TEST_F(MaxTreeTest, RulesLeaveADestinationOfAnotherSizeAlone) {
  const Plane img = noise("rules", 6, 5, 4, 8);
  GrayPtr src = packed(img);
  // Same 30 pixels, different shape: the rules must compare width and height, not just the pixel
  // count.
  GrayPtr other(newGrayImage(5, 6));
  ASSERT_TRUE(src && other);
  // 0x3C marks every byte, so any write by either rule shows.
  std::memset(other->pixels, 0x3C, 30);
  MaxTree* tree = buildMaxTree(src.get());
  ASSERT_NE(tree, nullptr);
  filterDirect(tree, src.get(), other.get(), 2);
  filterSubtractive(tree, src.get(), other.get(), 2);
  EXPECT_EQ(std::vector<uint8_t>(other->pixels, other->pixels + 30), std::vector<uint8_t>(30, 0x3C));
  freeMaxTree(tree);
}

TEST_F(MaxTreeTest, RecordsRefuseSizesTheyCannotIndex) {
  EXPECT_EQ(newGrayImage(-1, 4), nullptr);
  // 50000 * 50000 = 2.5e9 pixels exceeds the int32 range, so the size must be refused.
  EXPECT_EQ(newGrayImage(50000, 50000), nullptr);
  GrayPtr empty(newGrayImage(0, 7));
  ASSERT_TRUE(empty);
  // A zero-width image exists but has no pixels to build a tree from.
  EXPECT_EQ(buildMaxTree(empty.get()), nullptr);
  uint8_t byte = 0;
  // A record claiming the huge size over one real byte: buildMaxTree must refuse from the size
  // alone, before reading pixels.
  GrayImage huge{50000, 50000, &byte};
  EXPECT_EQ(buildMaxTree(&huge), nullptr);
  EXPECT_EQ(buildMaxTree(nullptr), nullptr);
}

TEST_F(MaxTreeTest, FilterStartsWithItsDefaults) {
  MaxTreeFilter f;
  // A new filter must hold these defaults.
  EXPECT_EQ(f.reserved0, 0);
  EXPECT_EQ(f.area, 0.0);
  EXPECT_EQ(f.reserved1, 3);
}

// ---- Containers, misuse and failures --------------------------------------

TEST_F(MaxTreeTest, ImageWithoutPixelsIsLeftAlone) {
  // Zero width, zero height, and both.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    GIMG<unsigned char> g(w, h);
    // The whole block, guard row included, must come back unchanged.
    const std::vector<uint8_t> before = wholeBlock(g);
    MaxTreeFilter f;
    f.area = 4;
    EXPECT_EQ(f.areaOpen(g), 0);
    EXPECT_EQ(wholeBlock(g), before);
  }
}

TEST_F(MaxTreeTest, RowStrideIsHonouredAndPaddingUntouched) {
  const Plane img = noise("padded", 13, 9, 7, 17);
  const Levels lv = decompose(img);
  GIMG<unsigned char> g(img.width, img.height);
  // The padding check means nothing unless 13 pixels leave some padding in each row.
  ASSERT_GT(g.stride, img.width);
  // Padding is marked with 0xA5 before the pixels are copied in.
  for (int32_t y = 0; y < g.height; ++y) std::memset(g.row(y) + img.width, 0xA5, g.stride - img.width);
  fill(g, img);
  std::vector<uint8_t> before = wholeBlock(g);
  MaxTreeFilter f;
  f.area = 4;
  ASSERT_EQ(f.areaOpen(g), 0);
  EXPECT_EQ(read(g), referenceOpen(img, lv, 4));
  const std::vector<uint8_t> after = wholeBlock(g);
  // For pixel rows only the bytes from width to stride are compared; for the guard row, where y
  // equals height, the whole stride is.
  for (int32_t y = 0; y <= g.height; ++y)
    for (int32_t x = y < g.height ? img.width : 0; x < g.stride; ++x)
      ASSERT_EQ(after[size_t(y) * g.stride + x], before[size_t(y) * g.stride + x]) << "row " << y << " byte " << x;
}

TEST_F(MaxTreeTest, PartialRegionOfInterestIsRefused) {
  const Plane img = noise("roi", 10, 8, 9, 2);
  GIMG<unsigned char> g(img.width, img.height);
  fill(g, img);
  const std::vector<uint8_t> before = wholeBlock(g);
  MaxTreeFilter f;
  f.area = 3;
  // A shifted, a narrower and a shorter region of interest must each give 7 and write nothing.
  g.shiftROI(1, 1);
  EXPECT_EQ(f.areaOpen(g), 7);
  g.resetROI();
  g.roiWidth -= 1;
  EXPECT_EQ(f.areaOpen(g), 7);
  g.resetROI();
  g.roiHeight -= 2;
  EXPECT_EQ(f.areaOpen(g), 7);
  EXPECT_EQ(wholeBlock(g), before);
  g.resetROI();
  // With the full region restored the same filter works.
  EXPECT_EQ(f.areaOpen(g), 0);
}

// Fails the 1st, 2nd, ... heap allocation of one call until a call goes
// through: every failure gives 7, leaves the image as it was and frees
// everything the call had taken.
TEST_F(MaxTreeTest, AllocationFailureGivesSevenAndLeaksNothing) {
  const Plane img = noise("fault", 11, 7, 6, 13);
  const Levels lv = decompose(img);
  int failures = 0;
  for (long nth = 1;; ++nth) {
    GIMG<unsigned char> g(img.width, img.height);
    fill(g, img);
    const std::vector<uint8_t> before = wholeBlock(g);
    const long live = prim::fault::liveHeapBlocks();
    MaxTreeFilter f;
    f.area = 3;
    // Arms a failure of the nth heap allocation from here on, so each pass moves the failure one
    // allocation later.
    prim::fault::failHeapAllocations(nth);
    const int32_t rc = f.areaOpen(g);
    // Disarmed right after the call so the checks' own allocations cannot fail.
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveHeapBlocks(), live) << "allocation " << nth;
    if (rc == 0) {
      EXPECT_EQ(read(g), referenceOpen(img, lv, 3));
      break;
    }
    ++failures;
    EXPECT_EQ(rc, 7) << "allocation " << nth;
    EXPECT_EQ(wholeBlock(g), before) << "allocation " << nth;
    // Bounds the walk: more than 99 failing passes means areaOpen never completes.
    ASSERT_LT(nth, 100) << "areaOpen never succeeded";
  }
  // At least one allocation must happen, or the walk proved nothing.
  EXPECT_GE(failures, 1);

  // Every allocation failing, and the plain build failing at each step.
  {
    GIMG<unsigned char> g(img.width, img.height);
    fill(g, img);
    MaxTreeFilter f;
    // Every allocation fails: the filter must give 7 and leave the pixels as they were.
    prim::fault::failHeapAllocations(1, -1);
    EXPECT_EQ(f.areaOpen(g), 7);
    prim::fault::reset();
    EXPECT_EQ(read(g), img.v);
  }
  GrayPtr src = packed(img);
  ASSERT_TRUE(src);
  // buildMaxTree returns null on a failed allocation; the walk ends at the first build that
  // succeeds, and that tree is freed.
  for (long nth = 1;; ++nth) {
    const long live = prim::fault::liveHeapBlocks();
    prim::fault::failHeapAllocations(nth);
    MaxTree* tree = buildMaxTree(src.get());
    prim::fault::reset();
    if (tree) {
      freeMaxTree(tree);
      break;
    }
    EXPECT_EQ(prim::fault::liveHeapBlocks(), live) << "allocation " << nth;
    ASSERT_LT(nth, 100);
  }
}

// Each thread owns its plane and its result slot, so the threads share only what openPlane itself
// touches.
TEST_F(MaxTreeTest, CallsOnDifferentImagesMayRunAtOnce) {
  std::vector<Plane> planes;
  for (unsigned i = 0; i < 4; ++i) planes.push_back(noise("thread", 31, 29, 16, 100 + i));
  std::vector<std::vector<uint8_t>> got(planes.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < planes.size(); ++i)
    threads.emplace_back([&, i] {
      // Five rounds per thread give the calls more chances to overlap.
      for (int r = 0; r < 5; ++r) got[i] = openPlane(planes[i], 9.0);
    });
  for (auto& t : threads) t.join();
  // Results are checked only after every thread has joined.
  for (size_t i = 0; i < planes.size(); ++i) EXPECT_EQ(got[i], referenceOpen(planes[i], decompose(planes[i]), 9));
}

}  // namespace
