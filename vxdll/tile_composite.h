// Pieces of the tile pipeline that tests reach on their own: the decoding
// of the edge mode word and the compositing of the edge layer.
#pragma once

#include <cstdint>
#include <memory>

#include "klenhlib/img.h"

namespace kl {

struct EdgeModeWord {
  bool inverted = false;  // the word was 1000 or more (light lines added)
  bool mono = false;      // what remained was 4 or more (one map for all channels)
  int32_t mode = 0;       // what remains: 0 normal, 1 fine, 2 line, 3 fine line
};

EdgeModeWord decodeEdgeMode(int32_t word);

// Composes the edge maps (one per channel, values 0..1) into the planes and
// destroys each map once its plane is done. Colour: plane c x (1 - edge c),
// or plane c + edge c when inverted. Mono: the largest of the three maps
// instead of each channel's own.
void compositeEdges(GIMG<float>* const planes[3], std::unique_ptr<GIMG<float>> edges[3], bool inverted, bool mono);

}  // namespace kl
