// The block processor: cuts an interleaved RGB image of 8 or 16 bits per
// sample into overlapping tiles, hands each tile out as float planes scaled to
// about 0..1, and blends the processed tiles back: horizontally into a band
// buffer one tile high and the whole image wide, and, once a band is
// complete, vertically into the destination rows.
//
// Calling order: constructor, init, then nextBlock and setBlock alternately
// until nextBlock returns null, then release (the destructor releases what is
// still held).
//
// Failures: init raises KLE_BAND_BUFFER and the image allocation codes;
// release never throws, a damaged band guard byte or tile guard row is parked
// with kl::reportDeferred (dropped while another failure unwinds), so the
// caller raises it with kl::raisePending afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "klenhlib/img.h"
#include "vxdll/include/klidravel20.h"

// The band buffer: `size` bytes of band rows and one guard byte 0x6D after
// them, from the host's allocProc when it can express the request (the heap
// otherwise, and when allocProc fails).
struct BandBuffer {
  unsigned char* data = nullptr;
  int64_t size = 0;
  bool hostAllocated = false;
  klFreeProc freeProc = nullptr;
  void* userData = nullptr;
};

namespace kl {
constexpr unsigned char kBandGuard = 0x6D;
// Fills `band` with a block of size + 1 bytes; raises KLE_BAND_BUFFER when a
// callback is missing or neither the host nor the heap can serve.
void allocateBandData(BandBuffer& band, int64_t size, klAllocProc allocProc, klFreeProc freeProc, void* userData);
// Releases the block; returns false when the guard byte was damaged.
bool releaseBandData(BandBuffer& band) noexcept;
}  // namespace kl

struct TilePosition {
  int32_t x, y;
};

class BlockProcC3P3 {
 public:
  explicit BlockProcC3P3(bool planar);
  ~BlockProcC3P3();
  BlockProcC3P3(const BlockProcC3P3&) = delete;
  BlockProcC3P3& operator=(const BlockProcC3P3&) = delete;

  // 1 when set up, 0 when a record of a tile image or of the band buffer
  // could not be allocated (or the sizes give no tile). What it made stays
  // owned by the processor until release.
  int32_t init(int32_t format, const unsigned char* src, int32_t srcStride, unsigned char* dst, int32_t dstStride,
               int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight, float overlap,
               klAllocProc allocProc, klFreeProc freeProc, void* userData);

  // The planes holding the next tile; null when every tile was delivered, in
  // interleaved mode, or when the format cannot be read.
  GIMG<float>** nextBlock();
  // Interleaved mode's counterpart (null in planar mode).
  IMG3<float>* nextBlock3();
  // Moves to the next tile position without reading; 0 when there is none.
  int32_t advanceBlock();
  // Moves to the position nextBlock would read next (the first one at the
  // first call); false when every tile was delivered.
  bool moveToNextTile();
  // Every position the walk visits from init on, in order.
  std::vector<TilePosition> tilePositions() const;

  // Blends the current tile into the band and, when the band is complete,
  // into the destination. 1, or 0 for a format other than KL_RGB8 and
  // KL_RGB16 or a negative overlap (nothing written then).
  int32_t setBlock();
  // The same with the tile's result held in `tile` (planar mode, tiles of
  // the processor's size) rather than in the processor's own planes.
  int32_t setBlockFrom(GIMG<float>* const tile[3]);

  // The same with the tile's result made row by row: makeRow(r, rgb, work)
  // writes the first `n` pixels of tile row r as interleaved floats into
  // rgb (3 n floats; work is 3 n floats of scratch), for every row that
  // reaches the image, n the tile's columns inside it. Rows run side by side.
  using TileRowMaker = std::function<void(int32_t row, int32_t n, float* rgb, float* work)>;
  int32_t setBlockByRows(const TileRowMaker& makeRow);

  // Destroys tile3, the band buffer and the planes, in this order; safe to
  // call more than once.
  void release() noexcept;

  bool planar;
  int32_t format = 0;
  int32_t width = 0, height = 0;
  int32_t tileWidth = 0, tileHeight = 0;
  const unsigned char* src = nullptr;
  unsigned char* dst = nullptr;
  int32_t srcStride = 0, dstStride = 0;
  int32_t stepX = 0, stepY = 0;
  int32_t tilesX = 0, tilesY = 0;
  int32_t curX = 0, curY = 0;
  int32_t doneX = 0;
  int32_t doneY = 0;
  IMG3<float>* tile3 = nullptr;
  GIMG<float>* planes[3] = {nullptr, nullptr, nullptr};
  BandBuffer* band = nullptr;
  int64_t bandStride = 0;

 private:
  bool advance();
  int32_t finishTile(int32_t cw, int32_t rows);
  bool advanceWalk(int32_t& x, int32_t& y, int32_t& doneX, int32_t& doneY) const;
  void releaseTiles() noexcept;
  void releaseBand() noexcept;

  bool started_ = false;  // a tile has been delivered since init
};
