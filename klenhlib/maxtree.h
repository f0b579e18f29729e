// Max-tree area filter of 8-bit grey images.
//
// The tree is built by hierarchical-queue flooding: one first-in-first-out
// queue per grey level, a flood per level that nests into brighter levels
// (never deeper than 256 floods), and one pending flag per level that says a
// node is still open at that level. Filtering applies the direct rule: a node
// whose area reaches the threshold keeps its own level, any other takes the
// output level of its parent.
//
// The root (the component of the image's minimum level, which covers the
// whole image) always outputs 0, and so does everything removed into it: the
// filter is a true area opening only when the image's minimum is 0. Callers
// that need the opening of any image subtract the minimum first and add it
// back after.
//
// The engine's entry point is MaxTreeFilter::areaOpen (and the chains of
// maxtree_cascade.h, which run the same flood). The records of the tree and
// the step-by-step build and rules (maxtree_records.h) are the plain form of
// the same flood: the tests and the bench inspect them node by node, and
// nothing in the engine calls them.
//
// Everything is allocated from prim::heapMalloc (so the heap's fault switch
// drives every failure path) and released before the functions that made it
// return, unless a function hands its result to the caller; while a
// maxtree::BlockReuse scope is open (maxtree_reuse.h), areaOpen's blocks are
// parked for the next filter instead.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

class MaxTreeFilter {
 public:
  // Result codes of areaOpen.
  enum : int32_t { kDone = 0, kTreeFailed = 7 };

  MaxTreeFilter() = default;
  ~MaxTreeFilter() {}

  // Area opening of the whole image, in place, with threshold trunc(area)
  // pixels. Returns kDone, or kTreeFailed when the tree cannot be built: no
  // memory, an image too large for 32-bit pixel indices, a region of interest
  // that is not the whole image, or a malformed image. On failure the image is
  // unchanged. An image without pixels is left alone and gives kDone.
  int32_t areaOpen(GIMG<unsigned char>& image);

  int32_t reserved0 = 0;  // kept for the record's layout; nothing reads it
  double area = 0.0;      // threshold in pixels
  int32_t reserved1 = 3;  // kept for the record's layout; nothing reads it
};
