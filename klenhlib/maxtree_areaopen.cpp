// MaxTreeFilter::areaOpen: packed copy, tree, direct rule, copy back.
#include <cstring>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"

int32_t MaxTreeFilter::areaOpen(GIMG<unsigned char>& image) {
  const int32_t width = image.width, height = image.height;
  if (width == 0 || height == 0) return kDone;
  // The filter works on whole images only; anything else would read and write
  // past the region's far corner.
  if (width < 0 || height < 0 || !image.data || image.roi != image.data || image.roiWidth != width ||
      image.roiHeight != height || image.stride < width)
    return kTreeFailed;
  if (static_cast<int64_t>(width) * height > maxtree::kMaxPixels) return kTreeFailed;

  GrayImage* source = newGrayImage(width, height);
  GrayImage* output = source ? newGrayImage(width, height) : nullptr;
  MaxTree* tree = nullptr;
  if (output) {
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(source->pixels + static_cast<int64_t>(y) * width, image.row(y), static_cast<size_t>(width));
    tree = buildMaxTree(source);
  }
  if (!tree) {
    freeGrayImage(output);
    freeGrayImage(source);
    return kTreeFailed;
  }

  const int64_t threshold = maxtree::thresholdOf(area);
  MaxTreeNode* nodes = tree->nodes;
  for (int k = 0; k < 256; ++k) {
    for (int32_t j = 0; j < tree->levelCount[k]; ++j) {
      const int32_t i = tree->levelStart[k] + j;
      MaxTreeNode& node = nodes[i];
      if (node.parent == i) continue;
      node.outputLevel = node.area < threshold ? nodes[node.parent].outputLevel : node.level;
    }
  }
  const int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t p = 0; p < n; ++p)
    output->pixels[p] = nodes[tree->levelStart[source->pixels[p]] + tree->pixelNode[p]].outputLevel;
  freeMaxTree(tree);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(image.row(y), output->pixels + static_cast<int64_t>(y) * width, static_cast<size_t>(width));
  freeGrayImage(output);
  freeGrayImage(source);
  return kDone;
}
