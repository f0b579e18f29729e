// Memory a run needs against the most it may have, compared before the
// pixels are decoded. Linux grants allocations beyond what it can give
// (overcommit) and ends a process that then touches too much with its kill,
// which leaves no chance to say why or to remove the temporary files: a
// picture whose least need is above the most the process may ever have is
// refused up front. Memory that other processes hold now is not counted, so
// a sound file is not refused on a busy machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/filter_host.h"
#include "platform/win/memory_allowance.h"
#include "tools/klhost/images/file_image.h"

namespace klhost {

// The most memory this process may have, in bytes (the engine sizes its
// tiles in flight by the same figure).
using win::memoryAllowance;

// The engine's working memory for one tile in flight on a rectangle of
// `filteredWidth` x `filteredHeight` filtered: the engine's own figure a tile
// pixel times the tile it aims at, within the rectangle.
uint64_t oneTileBytes(uint32_t filteredWidth, uint32_t filteredHeight);

// Whether the engine runs tiles of planes (and takes their working memory)
// for the script `items` over the plug-in's defaults, on a rectangle of
// `width` x `height`.
bool engineRunsTilePlanes(const std::vector<host::DescriptorItem>& items, uint32_t width, uint32_t height);

// The least memory a run holds at once on a picture of `shape` of which a
// rectangle of `filteredWidth` x `filteredHeight` is filtered: the decode's
// own, or the picture's buffers as docs/klhost.md measures them (with the
// plug-in's defaults, its lightest work) and, when the engine runs tiles of
// planes, its working memory at one tile in flight, whichever is more. With
// no pixels known yet (0 x 0) it is what the decode holds so far.
uint64_t runNeedBytes(const ImageShape& shape, uint32_t filteredWidth, uint32_t filteredHeight, bool tilePlanes);

// "FILE needs about N GiB to filter; this machine allows M GiB"; empty when
// `need` is within `allowed`.
std::string memoryRefusal(const std::string& file, uint64_t need, uint64_t allowed);

}  // namespace klhost
