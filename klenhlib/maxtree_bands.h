// Area opening of one image on several threads: the image is cut into bands
// of rows, a max-tree of each band is built side by side (union-find over the
// band's pixels in decreasing level order), the trees are merged along the
// band borders (the merge of two root paths is a merge of two lists sorted
// by level, each node gaining the area of the other list's node it now
// contains), and the direct rule is applied band by band side by side. A
// chain of filters keeps its bands from one filter to the next.
//
// The max-tree of an image is unique, so the result is exactly that of
// MaxTreeFilter::areaOpen whatever the band and thread counts.
//
// The bands are pieces for kl::sideBySide: in the tile runner's task pool
// they are tasks that any idle thread takes up, so a long filter no longer
// holds one thread while the others wait for it; elsewhere they run as a
// parallel loop of their own.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "klenhlib/maxtree_cascade.h"

namespace maxtree {

// Bands of at least this many rows are worth a thread of their own.
constexpr int32_t kMinBandRows = 32;
// Bands of a filter in a task pool: enough that a tile's last filters
// spread over the idle threads, few enough that the serial merges of the
// borders stay small (four bands cost no more work than one).
constexpr int32_t kPoolBands = 4;

// Same contract and result codes as MaxTreeFilter::areaOpen (0 done, 7 when
// the image is malformed, too large or memory runs out, the image then left
// unchanged), with `bands` bands of rows (clamped to 1..height) on up to
// `threads` threads. Every block is taken on the calling thread before the
// bands start; nothing side by side can fail or throw.
int32_t areaOpenBands(GIMG<unsigned char>& image, double area, int32_t bands, int32_t threads);

// The same for a chain of true openings and closings: the contract and
// result of filterChain (maxtree_cascade.h).
int32_t filterChainBands(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count, int32_t bands,
                         int32_t threads);

// The bands a filter of an image of `rows` rows gets where the calling
// thread runs it: in a task pool as many as the pool has threads for each
// of its jobs, up to kPoolBands; elsewhere one; never a band under
// kMinBandRows rows.
int32_t bandsFor(int32_t rows);

// filterChain and MaxTreeFilter::areaOpen at `area` in the bands bandsFor
// gives, the one-band filter itself when that is one band.
int32_t filterChainSideBySide(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count);
int32_t areaOpenSideBySide(GIMG<unsigned char>& image, double area);

}  // namespace maxtree
