// The banded area opening (maxtree_strips.h).
//
// Records, one per pixel p = y * width + x of the packed image:
// * parent: after a band's build, the node's canonical pixel (its "level
//   root") for a pixel that is not one, the parent node's level root for one
//   that is, and itself for the root. Merges add same-level links, so a
//   level root is found by following parents while the level stays the same.
// * area: the component's pixel count, valid at level roots.
// * order: the band's pixels sorted by increasing level.
// * link: the union-find links of the build, then the output level of each
//   level root (one byte each).
//
// Nothing here allocates once the blocks are taken, except the threads
// themselves (whose failure to start only moves their work to the caller),
// and nothing throws out of a thread.
#include "klenhlib/maxtree_strips.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"

namespace maxtree {
namespace {

constexpr int32_t kNone = -1;

struct Blocks {
  uint8_t* level = nullptr;
  int32_t* parent = nullptr;
  int32_t* area = nullptr;
  int32_t* order = nullptr;
  int32_t* link = nullptr;
  ~Blocks() {
    release(link);
    release(order);
    release(area);
    release(parent);
    release(level);
  }
  bool allocate(int64_t n) {
    level = allocArray<uint8_t>(n);
    if (level) parent = allocArray<int32_t>(n);
    if (parent) area = allocArray<int32_t>(n);
    if (area) order = allocArray<int32_t>(n);
    if (order) link = allocArray<int32_t>(n);
    return link != nullptr;
  }
};

struct Band {
  int32_t begin, end;  // pixel range [begin, end): whole rows
};

class BandedTree {
 public:
  BandedTree(Blocks& b, int32_t width) : lev_(b.level), parent_(b.parent), area_(b.area), order_(b.order),
                                         link_(b.link), width_(width) {}

  // Union-find max-tree of the band's pixels, then canonical parents.
  void build(Band band) {
    int32_t start[257] = {};
    for (int32_t p = band.begin; p < band.end; ++p) ++start[lev_[p] + 1];
    start[0] = band.begin;
    for (int k = 1; k <= 256; ++k) start[k] += start[k - 1];
    for (int32_t p = band.begin; p < band.end; ++p) order_[start[lev_[p]]++] = p;
    for (int32_t p = band.begin; p < band.end; ++p) link_[p] = kNone;

    for (int32_t i = band.end - 1; i >= band.begin; --i) {
      const int32_t p = order_[i];
      parent_[p] = p;
      link_[p] = p;
      area_[p] = 1;
      const int32_t x = (p - band.begin) % width_;
      if (x + 1 < width_) join(p, p + 1);
      if (p - width_ >= band.begin) join(p, p - width_);
      if (x > 0) join(p, p - 1);
      if (p + width_ < band.end) join(p, p + width_);
    }
    for (int32_t i = band.begin; i < band.end; ++i) {
      const int32_t p = order_[i];
      const int32_t q = parent_[p];
      if (lev_[parent_[q]] == lev_[q]) parent_[p] = parent_[q];
    }
  }

  // Merges the trees of the bands on either side of the border above row
  // `firstBelow` (a pixel index), pair of pixels by pair of pixels. A
  // border costs a few path walks per column, little beside a band's build,
  // so the borders are merged one after another.
  void mergeBorder(int32_t firstBelow) {
    for (int32_t x = 0; x < width_; ++x) connect(firstBelow - width_ + x, firstBelow + x);
  }

  // The direct rule at every level root of the band, in increasing level so
  // that a parent in the band is done before its children. A parent in
  // another band is resolved by walking up from it, reading only records no
  // thread writes any more.
  void outputLevels(Band band, int32_t threshold) {
    uint8_t* out = reinterpret_cast<uint8_t*>(link_);
    for (int32_t i = band.begin; i < band.end; ++i) {
      const int32_t p = order_[i];
      const int32_t up = parent_[p];
      if (up != p && lev_[up] == lev_[p]) continue;  // not a level root
      if (up == p) {
        out[p] = 0;
      } else if (area_[p] >= threshold) {
        out[p] = lev_[p];
      } else {
        const int32_t q = findLevelRoot(up);
        out[p] = q >= band.begin && q < band.end ? out[q] : walkedOutput(q, threshold);
      }
    }
  }

  // Every pixel of the band takes its level root's output, done above for
  // a root in the band and walked for one in another band (whose thread may
  // still be writing its outputs).
  void write(Band band, int32_t threshold, GIMG<unsigned char>& image) const {
    const uint8_t* out = reinterpret_cast<const uint8_t*>(link_);
    for (int32_t row = band.begin; row < band.end; row += width_) {
      uint8_t* dst = image.row(row / width_);
      for (int32_t x = 0; x < width_; ++x) {
        const int32_t r = findLevelRoot(row + x);
        dst[x] = r >= band.begin && r < band.end ? out[r] : walkedOutput(r, threshold);
      }
    }
  }

 private:
  int32_t findLink(int32_t x) {
    int32_t r = x;
    while (link_[r] != r) r = link_[r];
    while (link_[x] != r) {
      const int32_t next = link_[x];
      link_[x] = r;
      x = next;
    }
    return r;
  }

  // p, being processed, takes in the set of neighbour q if q is done.
  void join(int32_t p, int32_t q) {
    if (link_[q] == kNone) return;
    const int32_t r = findLink(q);
    if (r == p) return;
    parent_[r] = p;
    link_[r] = p;
    area_[p] += area_[r];
  }

  int32_t findLevelRoot(int32_t p) const {
    while (parent_[p] != p && lev_[parent_[p]] == lev_[p]) p = parent_[p];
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

  int32_t parentNode(int32_t x) { return parent_[x] == x ? kNone : levelRoot(parent_[x]); }

  // Walks the root paths of x and y (neighbours) from the brighter down,
  // always going on with the brighter of the two heads and hanging it under
  // the other. Each node's component now also holds the other path's
  // component at its level, that of the other path's node passed last.
  void connect(int32_t x, int32_t y) {
    x = levelRoot(x);
    y = levelRoot(y);
    if (lev_[x] < lev_[y]) std::swap(x, y);
    int64_t lastX = 0, lastY = 0;  // original areas of the nodes passed last on each path
    while (x != y && y != kNone) {
      const int32_t z = parentNode(x);
      const int32_t own = area_[x];
      area_[x] = static_cast<int32_t>(own + lastY);
      lastX = own;
      if (z != kNone && lev_[z] >= lev_[y]) {
        x = z;
      } else {
        parent_[x] = y;
        x = y;
        y = z;
        std::swap(lastX, lastY);
      }
    }
    if (x == y) return;  // the paths met: everything above already holds both
    for (; x != kNone; x = parentNode(x)) area_[x] = static_cast<int32_t>(area_[x] + lastY);
  }

  uint8_t walkedOutput(int32_t q, int32_t threshold) const {
    while (true) {
      const int32_t up = parent_[q];
      if (up == q) return 0;
      if (area_[q] >= threshold) return lev_[q];
      q = findLevelRoot(up);
    }
  }

  uint8_t* lev_;
  int32_t* parent_;
  int32_t* area_;
  int32_t* order_;
  int32_t* link_;
  int32_t width_;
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
  const int32_t width = image.width, height = image.height;
  if (width == 0 || height == 0) return kDone;
  if (width < 0 || height < 0 || !image.data || image.roi != image.data || image.roiWidth != width ||
      image.roiHeight != height || image.stride < width)
    return kTreeFailed;
  const int64_t n64 = static_cast<int64_t>(width) * height;
  // The same bound as the one-thread filter, whose framed copy needs a
  // column and two rows more.
  if ((static_cast<int64_t>(width) + 1) * (static_cast<int64_t>(height) + 2) > kMaxPixels) return kTreeFailed;
  const int32_t n = static_cast<int32_t>(n64);
  bands = std::max(1, std::min(bands, height));
  threads = std::max(1, std::min(threads, bands));

  Blocks blocks;
  if (!blocks.allocate(n)) return kTreeFailed;
  for (int32_t y = 0; y < height; ++y) std::memcpy(blocks.level + static_cast<int64_t>(y) * width, image.row(y), width);

  const int64_t t64 = thresholdOf(area);
  const int32_t threshold = t64 <= 0 ? 0 : t64 > n ? n + 1 : static_cast<int32_t>(t64);
  auto bandOf = [&](int32_t b) {
    const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(height) * b / bands);
    const int32_t y1 = static_cast<int32_t>(static_cast<int64_t>(height) * (b + 1) / bands);
    return Band{y0 * width, y1 * width};
  };

  BandedTree tree(blocks, width);
  runBands(bands, threads, [&](int32_t b) { tree.build(bandOf(b)); });
  for (int32_t b = 1; b < bands; ++b) tree.mergeBorder(bandOf(b).begin);
  runBands(bands, threads, [&](int32_t b) {
    tree.outputLevels(bandOf(b), threshold);
    tree.write(bandOf(b), threshold, image);
  });
  return kDone;
}

}  // namespace maxtree
