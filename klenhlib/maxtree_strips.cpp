// The banded area opening (maxtree_strips.h).
//
// Each band is flooded as the one-thread filter floods the whole image
// (maxtree_flood.h), over a framed copy of its own rows, with its slots
// carved from the first pixel index of its rows on: node indices are then
// global. The band's flood leaves, per node i, the parent's index (or none
// for the band's root) in slots[i], its area and level in area[i] and
// level[i], and per framed pixel its node. Merges add links between nodes
// of one level, so a node's "level root" (the one that stands for the
// merged component) is found by following parents while the level stays.
#include "klenhlib/maxtree_strips.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"
#include "klenhlib/maxtree_flood.h"

namespace maxtree {
namespace {

using flooding::kNoParent;
using flooding::Levels;

// Where a band lies: its rows, its framed copy and its levels' slots.
struct Band {
  int32_t y0, rows;
  int64_t framed;  // offset of its framed copy in the state block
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
    release(out);
    release(level);
    release(area);
    release(slots);
    release(state);
  }
  bool allocate(int64_t framed, int64_t n, int32_t bandCount) {
    state = allocArray<int32_t>(framed);
    if (state) slots = allocArray<int32_t>(n);
    if (slots) area = allocArray<int32_t>(n);
    if (area) level = allocArray<uint8_t>(n);
    if (level) out = allocArray<uint8_t>(n);
    if (out) bands = allocArray<Band>(bandCount);
    return bands != nullptr;
  }
};

class BandedTree {
 public:
  BandedTree(Blocks& b, int32_t width)
      : state_(b.state), parent_(b.slots), area_(b.area), lev_(b.level), out_(b.out), width_(width),
        stride_(width + 1) {}

  void build(const GIMG<unsigned char>& image, Band& band) {
    int32_t* state = state_ + band.framed;
    const int32_t seed = flooding::frame(image, band.y0, band.rows, state, band.y0 * width_, band.lv, band.end);
    flooding::flood<true>(state, parent_, stride_, seed, ~state[seed], 0, band.lv, area_, lev_);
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
  void apply(const Band& band, int32_t threshold, GIMG<unsigned char>& image) {
    for (int k = 0; k < 256; ++k)
      for (int32_t i = band.lv.record[k] + 1; i < band.end[k]; ++i) out_[i] = outputOf(band, i, threshold);
    flooding::writeOutput(state_ + band.framed, out_, image, band.y0, band.rows, 0);
  }

 private:
  uint8_t outputOf(const Band& band, int32_t i, int32_t threshold) const {
    const int32_t r = findLevelRoot(i);
    if (r != i) return walkedOutput(r, threshold);  // joined to a node of another band
    const int32_t up = parent_[i];
    if (up == kNoParent) return 0;
    if (area_[i] >= threshold) return lev_[i];
    const int32_t q = findLevelRoot(up);
    return q >= band.begin() && q < band.last() ? out_[q] : walkedOutput(q, threshold);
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

  uint8_t walkedOutput(int32_t q, int32_t threshold) const {
    while (true) {
      const int32_t up = parent_[q];
      if (up == kNoParent) return 0;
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

// Runs work(b) for every band b, band b on thread b % threads; the calling
// thread takes its share and waits for the others. Plain threads rather than
// an OpenMP team: they block instead of spinning at the joins, which on a
// busy machine with nested teams costs far more than starting them. A thread
// that cannot start leaves its bands to the calling thread.
template <class Work>
void runBands(int32_t bands, int32_t threads, const Work& work) {
  constexpr int32_t kMaxThreads = 64;
  threads = std::min(threads, kMaxThreads);
  std::thread helpers[kMaxThreads];
  bool started[kMaxThreads] = {};
  auto share = [&](int32_t t) {
    for (int32_t b = t; b < bands; b += threads) work(b);
  };
  for (int32_t t = 1; t < threads; ++t) {
    try {
      helpers[t] = std::thread(share, t);
      started[t] = true;
    } catch (...) {
    }
  }
  share(0);
  for (int32_t t = 1; t < threads; ++t) {
    if (started[t])
      helpers[t].join();
    else
      share(t);
  }
}

}  // namespace

namespace {
thread_local int32_t bandBudget = 1;
}  // namespace

int32_t bandThreads() { return bandBudget; }

BandThreads::BandThreads(int32_t threads) : saved_(bandBudget) { bandBudget = std::max(1, threads); }

BandThreads::~BandThreads() { bandBudget = saved_; }

int32_t areaOpenBands(GIMG<unsigned char>& image, double area, int32_t bands, int32_t threads) {
  constexpr int32_t kDone = 0, kTreeFailed = 7;
  WholeImage sizes;
  const Fit fit = fitWholeImage(image, sizes);
  if (fit != Fit::kFits) return fit == Fit::kEmpty ? kDone : kTreeFailed;
  const int32_t width = sizes.width, height = sizes.height, n = sizes.n;
  bands = std::max(1, std::min(bands, height));
  threads = std::max(1, std::min(threads, bands));

  const int64_t framed = (static_cast<int64_t>(width) + 1) * (static_cast<int64_t>(height) + 2 * bands);
  Blocks blocks;
  if (!blocks.allocate(framed, n, bands)) return kTreeFailed;
  for (int32_t b = 0; b < bands; ++b) {
    Band& band = blocks.bands[b];
    band.y0 = static_cast<int32_t>(static_cast<int64_t>(height) * b / bands);
    band.rows = static_cast<int32_t>(static_cast<int64_t>(height) * (b + 1) / bands) - band.y0;
    band.framed = (static_cast<int64_t>(width) + 1) * (band.y0 + 2 * b);
  }

  const int32_t threshold = floodThreshold(area, n);
  BandedTree tree(blocks, width);
  Band* const band = blocks.bands;
  runBands(bands, threads, [&](int32_t b) { tree.build(image, band[b]); });
  for (int32_t b = 1; b < bands; ++b) tree.mergeBorder(band[b - 1], band[b]);
  runBands(bands, threads, [&](int32_t b) { tree.apply(band[b], threshold, image); });
  return kDone;
}

}  // namespace maxtree
