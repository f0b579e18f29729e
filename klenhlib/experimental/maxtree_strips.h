// Area opening of one image on several threads: the image is cut into bands
// of rows, a max-tree of each band is built side by side (union-find over the
// band's pixels in decreasing level order), the trees are merged along the
// band borders (the merge of two root paths is a merge of two lists sorted
// by level, each node gaining the area of the other list's node it now
// contains), and the direct rule is applied band by band side by side. A
// chain of filters keeps its bands and threads from one filter to the next.
//
// The max-tree of an image is unique, so the result is exactly that of
// MaxTreeFilter::areaOpen whatever the band and thread counts.
//
// Off: nothing in the engine calls it. It measured no faster than the
// engine's way (one thread per channel's filter, the three channels side by
// side), so it is kept apart, as the library klmaxtree_bands, reached only
// from its tests and bench/maxtree_bench.cpp.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "klenhlib/maxtree_cascade.h"

namespace maxtree {

// Bands of at least this many rows are worth a thread of their own.
constexpr int32_t kMinBandRows = 32;

// Same contract and result codes as MaxTreeFilter::areaOpen (0 done, 7 when
// the image is malformed, too large or memory runs out, the image then left
// unchanged), with `bands` bands of rows (clamped to 1..height) on up to
// `threads` threads. Every block is taken on the calling thread before the
// threads start; nothing in the parallel part can fail or throw.
int32_t areaOpenBands(GIMG<unsigned char>& image, double area, int32_t bands, int32_t threads);

// The same for a chain of true openings and closings: the contract and
// result of filterChain (maxtree_cascade.h). The threads start once for the
// whole chain and meet at three barriers per filter.
int32_t filterChainBands(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count, int32_t bands,
                         int32_t threads);

}  // namespace maxtree
