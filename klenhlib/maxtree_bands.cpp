// The banded area opening and chains (maxtree_bands.h).
//
// Each band is flooded as the one-thread filter floods the whole image
// (maxtree_flood.h), over a framed copy of its own rows, with its slots
// carved from the first pixel index of its rows on: node indices are then
// global. The band's flood leaves, per node i, the parent's index (or none
// for the band's root) in slots[i], its area and level in area[i] and
// level[i], and per framed pixel its node. Merges add links between nodes
// of one level, so a node's "level root" (the one that stands for the
// merged component) is found by following parents while the level stays.
#include "klenhlib/maxtree_bands.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"
#include "klenhlib/maxtree_cascade.h"
#include "klenhlib/maxtree_flood.h"
#include "klenhlib/maxtree_reuse.h"
#include "klenhlib/side_by_side.h"

namespace maxtree {
namespace {

using flooding::kNoParent;
using flooding::Levels;

// Where a band lies: its rows, its framed copy and its levels' slots.
struct Band {
  int32_t y0, rows;
  int64_t framed;  // offset of its framed copy in the state block
  int32_t minLevel;  // lowest level of the band's pixels in the current filter
  Levels lv;
  int32_t end[256];
  int32_t begin() const { return lv.start[0]; }
  int32_t last() const { return end[255]; }
};

struct Blocks {
  int32_t* state = nullptr;  // framed copies of the bands, one after another
  int32_t* slots = nullptr;  // [n] waiting pixels, then parents
  int32_t* area = nullptr;   // [n]
  uint8_t* level = nullptr;  // [n]
  uint8_t* out = nullptr;    // [n] output level of each node
  Band* bands = nullptr;
  ~Blocks() {
    release(bands);
    for (ReusableBlock& b : taken_) giveBack(b);
  }
  bool allocate(int64_t framed, int64_t n, int32_t bandCount) {
    const std::size_t sizes[5] = {static_cast<std::size_t>(framed) * sizeof(int32_t),
                                  static_cast<std::size_t>(n) * sizeof(int32_t),
                                  static_cast<std::size_t>(n) * sizeof(int32_t), static_cast<std::size_t>(n),
                                  static_cast<std::size_t>(n)};
    for (int i = 0; i < 5; ++i) {
      taken_[i] = takeBlock(sizes[i]);
      if (!taken_[i].data) return false;
    }
    state = static_cast<int32_t*>(taken_[0].data);
    slots = static_cast<int32_t*>(taken_[1].data);
    area = static_cast<int32_t*>(taken_[2].data);
    level = static_cast<uint8_t*>(taken_[3].data);
    out = static_cast<uint8_t*>(taken_[4].data);
    bands = allocArray<Band>(bandCount);
    return bands != nullptr;
  }

 private:
  ReusableBlock taken_[5];
};

class BandedTree {
 public:
  BandedTree(Blocks& b, int32_t width)
      : state_(b.state), parent_(b.slots), area_(b.area), lev_(b.level), out_(b.out), width_(width),
        stride_(width + 1) {}

  // The band's tree from the image's rows (with `flip` 255, from the
  // inverse 255 - image).
  void build(const GIMG<unsigned char>& image, Band& band, uint8_t flip) {
    int32_t* state = state_ + band.framed;
    flood(band, flooding::frame(image, band.y0, band.rows, state, band.y0 * width_, band.lv, band.end, flip));
  }

  // The band's tree of the next filter of a chain, over its levels
  // out[node] ^ flip of the last.
  void rebuild(Band& band, uint8_t flip) {
    int32_t* state = state_ + band.framed;
    int32_t counts[4][256] = {};
    flooding::reframe(state, out_, flip, width_, band.rows, counts);
    const int32_t minLevel = flooding::carve(counts, band.y0 * width_, band.lv, band.end);
    flood(band, flooding::firstOfLevel(state, width_, band.rows, minLevel));
  }

  // Merges the trees of two bands, one above the other, along their
  // border, column by column. A border costs a few path walks per column,
  // little beside a band's flood, so borders are merged one after another.
  void mergeBorder(const Band& above, const Band& below) {
    const int32_t* lastRow = state_ + above.framed + static_cast<int64_t>(above.rows) * stride_;
    const int32_t* firstRow = state_ + below.framed + stride_;
    for (int32_t x = 0; x < width_; ++x) connect(lastRow[x], firstRow[x]);
  }

  // The direct rule at every node of the band, in increasing level, so that
  // a parent in the band is done before its children; a parent in another
  // band is resolved by walking up from it, reading only records no thread
  // writes any more. Then every pixel of the band takes its node's output.
  // The root outputs `rootLevel`.
  void apply(const Band& band, int32_t threshold, uint8_t rootLevel) {
    for (int k = 0; k < 256; ++k)
      for (int32_t i = band.lv.record[k] + 1; i < band.end[k]; ++i)
        out_[i] = outputOf(band, i, threshold, rootLevel);
  }

  void write(const Band& band, GIMG<unsigned char>& image, uint8_t flip) const {
    flooding::writeOutput(state_ + band.framed, out_, image, band.y0, band.rows, flip);
  }

 private:
  void flood(Band& band, int32_t seed) {
    int32_t* state = state_ + band.framed;
    band.minLevel = ~state[seed];
    flooding::flood<true>(state, parent_, stride_, seed, band.minLevel, 0, band.lv, area_, lev_);
  }

  uint8_t outputOf(const Band& band, int32_t i, int32_t threshold, uint8_t rootLevel) const {
    const int32_t r = findLevelRoot(i);
    if (r != i) return walkedOutput(r, threshold, rootLevel);  // joined to a node of another band
    const int32_t up = parent_[i];
    if (up == kNoParent) return rootLevel;
    if (area_[i] >= threshold) return lev_[i];
    const int32_t q = findLevelRoot(up);
    return q >= band.begin() && q < band.last() ? out_[q] : walkedOutput(q, threshold, rootLevel);
  }

  int32_t findLevelRoot(int32_t p) const {
    while (parent_[p] != kNoParent && lev_[parent_[p]] == lev_[p]) p = parent_[p];
    return p;
  }

  // Level root, shortening the same-level links walked (merges only).
  int32_t levelRoot(int32_t x) {
    const int32_t r = findLevelRoot(x);
    while (x != r) {
      const int32_t next = parent_[x];
      parent_[x] = r;
      x = next;
    }
    return r;
  }

  int32_t parentNode(int32_t x) { return parent_[x] == kNoParent ? kNoParent : levelRoot(parent_[x]); }

  // Walks the root paths of x and y (nodes of neighbouring pixels) from the
  // brighter down, always going on with the brighter of the two heads and
  // hanging it under the other. Each node's component now also holds the
  // other path's component at its level, that of the other path's node
  // passed last.
  void connect(int32_t x, int32_t y) {
    x = levelRoot(x);
    y = levelRoot(y);
    if (lev_[x] < lev_[y]) std::swap(x, y);
    int64_t lastX = 0, lastY = 0;  // original areas of the nodes passed last on each path
    while (x != y && y != kNoParent) {
      const int32_t z = parentNode(x);
      const int32_t own = area_[x];
      area_[x] = static_cast<int32_t>(own + lastY);
      lastX = own;
      if (z != kNoParent && lev_[z] >= lev_[y]) {
        x = z;
      } else {
        parent_[x] = y;
        x = y;
        y = z;
        std::swap(lastX, lastY);
      }
    }
    if (x == y) return;  // the paths met: everything above already holds both
    for (; x != kNoParent; x = parentNode(x)) area_[x] = static_cast<int32_t>(area_[x] + lastY);
  }

  uint8_t walkedOutput(int32_t q, int32_t threshold, uint8_t rootLevel) const {
    while (true) {
      const int32_t up = parent_[q];
      if (up == kNoParent) return rootLevel;
      if (area_[q] >= threshold) return lev_[q];
      q = findLevelRoot(up);
    }
  }

  int32_t* state_;
  int32_t* parent_;
  int32_t* area_;
  uint8_t* lev_;
  uint8_t* out_;
  int32_t width_;
  int32_t stride_;
};

enum class Roots { kAtZero, kOwnLevel };

// The steps' filters one after another over bands of rows: each band's tree
// built side by side, the borders merged on one thread, the rule applied
// side by side, the next filter's levels written over the nodes. With
// Roots::kAtZero every step is an unshifted opening (its root output 0);
// with kOwnLevel the steps are true openings and closings, and those of an
// area of 1 or less are left out.
int32_t bandedChain(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count, Roots roots, int32_t bands,
                    int32_t threads) {
  constexpr int32_t kDone = MaxTreeFilter::kDone, kTreeFailed = MaxTreeFilter::kTreeFailed;
  WholeImage sizes;
  const Fit fit = fitWholeImage(image, sizes);
  if (fit != Fit::kFits) return fit == Fit::kEmpty ? kDone : kTreeFailed;
  auto runs = [&](int32_t i) { return roots == Roots::kAtZero || steps[i].area > 1; };
  int32_t lastStep = -1;
  for (int32_t i = 0; i < count; ++i)
    if (runs(i)) lastStep = i;
  if (lastStep < 0) return kDone;
  const int32_t width = sizes.width, height = sizes.height, n = sizes.n;
  bands = std::max(1, std::min(bands, height));
  threads = std::max(1, std::min(threads, bands));

  const int64_t framed = (static_cast<int64_t>(width) + 1) * (static_cast<int64_t>(height) + 2 * bands);
  Blocks blocks;
  if (!blocks.allocate(framed, n, bands)) return kTreeFailed;
  Band* const band = blocks.bands;
  for (int32_t b = 0; b < bands; ++b) {
    band[b].y0 = static_cast<int32_t>(static_cast<int64_t>(height) * b / bands);
    band[b].rows = static_cast<int32_t>(static_cast<int64_t>(height) * (b + 1) / bands) - band[b].y0;
    band[b].framed = (static_cast<int64_t>(width) + 1) * (band[b].y0 + 2 * b);
  }

  BandedTree tree(blocks, width);
  // The bands' floods and rules are pieces side by side; the borders are
  // merged on the calling thread between them. Nothing in a piece can fail.
  const auto eachBand = [&](const std::function<void(Band&)>& work) {
    kl::sideBySide(bands, threads, [&](int b) { work(band[b]); });
  };
  uint8_t flip = 0;  // 255 while the levels are those of 255 - image
  bool built = false;
  for (int32_t i = 0; i <= lastStep; ++i) {
    if (!runs(i)) continue;
    const uint8_t wanted = steps[i].closing ? 255 : 0;
    eachBand([&](Band& b) {
      if (built)
        tree.rebuild(b, static_cast<uint8_t>(flip ^ wanted));
      else
        tree.build(image, b, wanted);
    });
    built = true;
    flip = wanted;
    for (int32_t b = 1; b < bands; ++b) tree.mergeBorder(band[b - 1], band[b]);
    int32_t lowest = 255;
    for (int32_t b = 0; b < bands; ++b) lowest = std::min(lowest, band[b].minLevel);
    const uint8_t rootLevel = roots == Roots::kAtZero ? 0 : static_cast<uint8_t>(lowest);
    const int32_t threshold = floodThreshold(steps[i].area, n);
    eachBand([&](Band& b) { tree.apply(b, threshold, rootLevel); });
  }
  eachBand([&](Band& b) { tree.write(b, image, flip); });
  return kDone;
}

}  // namespace

int32_t areaOpenBands(GIMG<unsigned char>& image, double area, int32_t bands, int32_t threads) {
  // The unshifted opening at a fractional area: the flood's threshold is
  // what matters, and it truncates as the one-thread filter does.
  const int64_t t = thresholdOf(area);
  const AreaStep opening{t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t), false};
  return bandedChain(image, &opening, 1, Roots::kAtZero, bands, threads);
}

int32_t filterChainBands(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count, int32_t bands,
                         int32_t threads) {
  return bandedChain(image, steps, count, Roots::kOwnLevel, bands, threads);
}

int32_t bandsFor(int32_t rows) {
  // Outside a pool the filter's caller already runs its pieces side by
  // side on the threads there are; in a pool whose every thread has a tile
  // of its own, bands would only queue behind the other tiles.
  const int32_t spread = std::min(kPoolBands, kl::poolThreadsPerJob());
  return std::max(1, std::min(rows / kMinBandRows, spread));
}

int32_t filterChainSideBySide(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count) {
  const int32_t bands = bandsFor(image.roiHeight);
  return bands > 1 ? filterChainBands(image, steps, count, bands, bands) : filterChain(image, steps, count);
}

int32_t areaOpenSideBySide(GIMG<unsigned char>& image, double area) {
  const int32_t bands = bandsFor(image.roiHeight);
  if (bands > 1) return areaOpenBands(image, area, bands, bands);
  MaxTreeFilter filter;
  filter.area = area;
  return filter.areaOpen(image);
}

}  // namespace maxtree
