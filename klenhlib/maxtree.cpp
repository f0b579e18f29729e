// The max-tree records, the hierarchical-queue flood and the filtering rules,
// step by step. MaxTreeFilter::areaOpen (maxtree_areaopen.cpp) runs the same
// flood over a layout of its own that is faster; these functions are the plain
// form that other code and the tests can inspect node by node.
#include "klenhlib/maxtree_records.h"

#include "klenhlib/maxtree_alloc.h"

using maxtree::allocArray;
using maxtree::allocZeroedArray;
using maxtree::release;

// Returns null on a negative size, more pixels than kMaxPixels, or no memory. A 0-pixel image is
// still returned, with null pixels; otherwise the pixels start zeroed.
GrayImage* newGrayImage(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  // The product is taken in 64 bits so that, for example, 65536 × 65536 is caught by the
  // kMaxPixels test instead of wrapping in 32 bits.
  const int64_t n = static_cast<int64_t>(width) * height;
  if (n > maxtree::kMaxPixels) return nullptr;
  GrayImage* image = allocArray<GrayImage>(1);
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  image->pixels = nullptr;
  // allocBlock gives null for a count of 0, so an empty image must skip the allocation; otherwise
  // its null would be taken for a failure.
  if (n > 0) {
    image->pixels = allocZeroedArray<uint8_t>(n);
    if (!image->pixels) {
      release(image);
      return nullptr;
    }
  }
  return image;
}

void freeGrayImage(GrayImage* image) {
  if (!image) return;
  release(image->pixels);
  release(image);
}

// buildMaxTree calls this on records whose later arrays were never allocated; the zeroed record
// leaves them null.
void freeMaxTree(MaxTree* tree) {
  if (!tree) return;
  release(tree->nodes);
  release(tree->levelCount);
  release(tree->levelStart);
  release(tree->pixelNode);
  release(tree);
}

// Carves one block of n slots by the histogram, so level k's queue starts at the sum of the counts
// below k. For example, counts {2,0,3} give starts 0, 2, 2. Negative counts or a total above n
// give null.
LevelQueue* newLevelQueue(int32_t n, const int32_t histogram[256]) {
  int64_t total = 0;
  for (int k = 0; k < 256; ++k) {
    if (histogram[k] < 0) return nullptr;
    total += histogram[k];
  }
  if (n <= 0 || total > n) return nullptr;
  LevelQueue* queues = allocZeroedArray<LevelQueue>(256);
  if (!queues) return nullptr;
  queues[0].pixels = allocZeroedArray<int32_t>(n);
  if (!queues[0].pixels) {
    release(queues);
    return nullptr;
  }
  // Level k+1 starts right after level k's histogram[k] slots. head and tail start at 0 from the
  // zeroed allocation.
  for (int k = 0; k < 255; ++k) queues[k + 1].pixels = queues[k].pixels + histogram[k];
  return queues;
}

void freeLevelQueue(LevelQueue* queues) {
  if (!queues) return;
  release(queues[0].pixels);
  release(queues);
}

// Gives the 4-connected neighbours in the order right, up, left, down. For width 3, n 6 and p 3: x
// is 0, so the result is {4, 0} and the count is 2.
int32_t getNeighbours(int32_t width, int32_t n, int32_t p, int32_t out[4]) {
  if (width <= 0 || p < 0 || p >= n) return 0;
  const int32_t x = p % width;
  int32_t count = 0;
  if (x < width - 1) out[count++] = p + 1;
  if (p >= width) out[count++] = p - width;
  if (x > 0) out[count++] = p - 1;
  if (p < n - width) out[count++] = p + width;
  return count;
}

// pixelNode holds -1 for unreached pixels and -2 for queued ones. After that it holds the node's
// index within its level. The return value is the next pending level below h, or -1 when there is
// none.
int32_t floodMaxTree(MaxTree* tree, LevelQueue* queues, uint8_t pending[256], const GrayImage* source, int32_t h,
                     int32_t* area) {
  if (h < 0 || h > 255) return -1;
  const int32_t width = source->width;
  const int32_t n = width * source->height;
  const uint8_t* level = source->pixels;
  int32_t* pixelNode = tree->pixelNode;
  LevelQueue& queue = queues[h];
  int32_t c = *area;
  while (queue.head < queue.tail) {
    const int32_t p = queue.pixels[queue.head++];
    ++c;
    // This index is the one the open node of level h will take when it is finished.
    pixelNode[p] = tree->levelCount[h];
    int32_t neighbours[4];
    const int32_t count = getNeighbours(width, n, p, neighbours);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t q = neighbours[i];
      if (pixelNode[q] != -1) continue;
      const int32_t l = level[q];
      LevelQueue& target = queues[l];
      target.pixels[target.tail++] = q;
      // Marking the pixel queued keeps a pixel reached from two sides from being enqueued twice.
      pixelNode[q] = -2;
      pending[l] = 1;
      if (l > h) {
        // The brighter component is flooded whole before p's other
        // neighbours; each call returns the next open level below it, which
        // can only be h or a level between h and l (pending[h] is set).
        int32_t child = 0;
        int32_t m = l;
        while (m > h) m = floodMaxTree(tree, queues, pending, source, m, &child);
        c += child;
      }
    }
  }
  // The open node of level m has not been counted yet, so levelStart[m] + levelCount[m] is the
  // index it will get. That is why the parent's index is known before the parent is finished.
  const int32_t finished = tree->levelCount[h]++;
  const int32_t i = tree->levelStart[h] + finished;
  int32_t m = h - 1;
  while (m >= 0 && !pending[m]) --m;
  MaxTreeNode& node = tree->nodes[i];
  // Only the root, with no pending level below it, becomes its own parent.
  node.parent = m >= 0 ? tree->levelStart[m] + tree->levelCount[m] : i;
  node.area = c;
  node.level = static_cast<uint8_t>(h);
  // Clearing the flag keeps later nodes from taking this finished node as a parent.
  pending[h] = 0;
  *area = c;
  return m;
}

MaxTree* buildMaxTree(const GrayImage* source) {
  if (!source || !source->pixels || source->width <= 0 || source->height <= 0) return nullptr;
  const int64_t n64 = static_cast<int64_t>(source->width) * source->height;
  if (n64 > maxtree::kMaxPixels) return nullptr;
  const int32_t n = static_cast<int32_t>(n64);

  MaxTree* tree = allocZeroedArray<MaxTree>(1);
  if (!tree) return nullptr;
  tree->pixelNode = allocZeroedArray<int32_t>(n);
  if (tree->pixelNode) tree->levelStart = allocZeroedArray<int32_t>(256);
  if (tree->levelStart) tree->levelCount = allocZeroedArray<int32_t>(256);
  if (tree->levelCount) tree->nodes = allocZeroedArray<MaxTreeNode>(n);
  if (!tree->nodes) {
    freeMaxTree(tree);
    return nullptr;
  }
  // -1 marks every pixel as unreached for floodMaxTree.
  for (int32_t p = 0; p < n; ++p) tree->pixelNode[p] = -1;

  const uint8_t* level = source->pixels;
  int32_t histogram[256] = {};
  uint8_t pending[256] = {};
  for (int32_t p = 0; p < n; ++p) ++histogram[level[p]];
  tree->levelStart[0] = 0;
  // Node k's records fit within histogram[k] slots, because every node of level k owns at least
  // one pixel of that level.
  for (int k = 1; k < 256; ++k) tree->levelStart[k] = tree->levelStart[k - 1] + histogram[k - 1];

  LevelQueue* queues = newLevelQueue(n, histogram);
  if (!queues) {
    freeMaxTree(tree);
    return nullptr;
  }

  // The first pixel of minimum level seeds the flood, so the root's component covers the whole
  // image.
  int32_t seed = 0;
  for (int32_t p = 1; p < n; ++p)
    if (level[p] < level[seed]) seed = p;
  const int32_t h = level[seed];
  pending[h] = 1;
  LevelQueue& queue = queues[h];
  queue.pixels[queue.tail++] = seed;
  tree->pixelNode[seed] = -2;

  int32_t area = 0;
  // Nothing lies below the minimum level, so the return value is always -1 here.
  floodMaxTree(tree, queues, pending, source, h, &area);
  freeLevelQueue(queues);
  return tree;
}

namespace {

// Writes every node's outputLevel, level by level (a parent always lies at a
// lower level than its child, so it is final when the child reads it), then
// every pixel's output. The root is skipped and outputs 0.
template <class KeptLevel>
void applyRule(MaxTree* tree, const GrayImage* source, GrayImage* destination, uint32_t threshold, KeptLevel kept) {
  if (!tree || !source || !destination || !source->pixels || !destination->pixels ||
      source->width != destination->width || source->height != destination->height)
    return;
  MaxTreeNode* nodes = tree->nodes;
  for (int k = 0; k < 256; ++k) {
    const int32_t first = tree->levelStart[k];
    for (int32_t j = 0; j < tree->levelCount[k]; ++j) {
      const int32_t i = first + j;
      MaxTreeNode& node = nodes[i];
      // The root is skipped, so its outputLevel keeps the 0 of the zeroed allocation.
      if (node.parent == i) continue;
      const MaxTreeNode& parent = nodes[node.parent];
      // Each parent sits at a lower level and is visited earlier, so its outputLevel is already
      // final.
      node.outputLevel = static_cast<uint32_t>(node.area) >= threshold ? kept(node, parent) : parent.outputLevel;
    }
  }
  const int64_t n = static_cast<int64_t>(source->width) * source->height;
  const uint8_t* level = source->pixels;
  for (int64_t p = 0; p < n; ++p)
    destination->pixels[p] = nodes[tree->levelStart[level[p]] + tree->pixelNode[p]].outputLevel;
}

}  // namespace

void filterDirect(MaxTree* tree, const GrayImage* source, GrayImage* destination, uint32_t threshold) {
  applyRule(tree, source, destination, threshold,
            [](const MaxTreeNode& node, const MaxTreeNode&) { return node.level; });
}

void filterSubtractive(MaxTree* tree, const GrayImage* source, GrayImage* destination, uint32_t threshold) {
  applyRule(tree, source, destination, threshold, [](const MaxTreeNode& node, const MaxTreeNode& parent) {
    // A kept node stays as far above its parent's output as it was above its parent. For example,
    // parent level 10 with output 0 and node level 25 gives 15.
    return static_cast<uint8_t>(parent.outputLevel + node.level - parent.level);
  });
}
