// The max-tree records and the step-by-step build and filtering rules of
// maxtree.h's flood: the plain form of what MaxTreeFilter::areaOpen runs over
// a faster layout of its own. Reached only from the tests and the bench,
// which inspect a tree node by node; nothing in the engine calls them.
#pragma once

#include <cstdint>

// Packed 8-bit image: width x height bytes, row after row, no padding.
struct GrayImage {
  int32_t width;
  int32_t height;
  uint8_t* pixels;
};

// One node: a connected component of the pixels at or above `level` that
// touches `level`.
struct MaxTreeNode {
  int32_t parent;       // index in MaxTree::nodes; the root holds its own index
  int32_t area;         // pixels of the component, brighter nested ones included
  uint8_t level;        // grey level of the component
  uint8_t outputLevel;  // level after filtering; 0 until a filtering rule writes it
};

// Pixels are addressed by p = y * width + x; N = width * height.
struct MaxTree {
  int32_t* pixelNode;   // [N] -1 unreached, -2 queued, then the pixel's node among its level's nodes
  int32_t* levelStart;  // [256] index in nodes of the first node of each level
  int32_t* levelCount;  // [256] nodes of each level (finished so far, during the build)
  MaxTreeNode* nodes;   // [N] level k's nodes from levelStart[k] on, in the order they were finished
};

// One entry per grey level; `newLevelQueue` returns 256 of them. All levels
// share one block of N entries: level k's storage starts histogram[0..k-1]
// entries into it, so each level holds exactly as many pixels as it has.
// A pixel is queued once per build, so head and tail only grow.
struct LevelQueue {
  int32_t* pixels;  // this level's storage
  int32_t head;     // next index to take
  int32_t tail;     // next index to put
};

// Null when the size is negative, too large for 32-bit pixel indices, or
// memory runs out. Pixels are zero-filled.
GrayImage* newGrayImage(int32_t width, int32_t height);
void freeGrayImage(GrayImage* image);

// Null when the image has no pixels, is too large for 32-bit pixel indices,
// or memory runs out (whatever was allocated is freed first).
MaxTree* buildMaxTree(const GrayImage* source);
// Frees nodes, levelCount, levelStart, pixelNode, then the record.
void freeMaxTree(MaxTree* tree);

// Floods level h, nesting into brighter levels as they are met. `area` is the
// in-out area counter the finished node starts from. Returns the level of the
// parent of the node it finished, or -1 when that node is the root (and for a
// level outside 0..255, which it refuses). Nested floods are at strictly
// brighter levels, so it never nests deeper than 256.
int32_t floodMaxTree(MaxTree* tree, LevelQueue* queues, uint8_t pending[256], const GrayImage* source, int32_t h,
                     int32_t* area);

// 256 entries over one zero-filled block of n pixels, carved by the histogram.
// Null when memory runs out or the histogram does not add up to at most n.
LevelQueue* newLevelQueue(int32_t n, const int32_t histogram[256]);
void freeLevelQueue(LevelQueue* queues);

// The 4-neighbours of p that exist, in the order right, up, left, down; none
// when p lies outside 0..n-1 or the width is not positive.
int32_t getNeighbours(int32_t width, int32_t n, int32_t p, int32_t out[4]);

// Apply a filtering rule to a built tree (writing every node's outputLevel)
// and write every pixel's output level into the destination, which must have
// the source's size (nothing is written otherwise). Direct rule: area >= threshold keeps the node's own
// level, else the parent's output. Subtractive rule: area >= threshold gives
// the parent's output plus the node's step above its parent (modulo 256).
void filterDirect(MaxTree* tree, const GrayImage* source, GrayImage* destination, uint32_t threshold);
void filterSubtractive(MaxTree* tree, const GrayImage* source, GrayImage* destination, uint32_t threshold);
