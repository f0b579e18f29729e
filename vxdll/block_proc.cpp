/*
 * Splits a three-channel image into overlapping float tiles and writes the processed tiles back
 * with cross-fades. init computes the tile counts and steps, makes the tile records (three planes
 * or one interleaved image), and makes a band buffer as wide as the image and tileHeight+1 rows
 * high, with a guard byte after it. The caller takes the next tile from nextBlock or nextBlock3,
 * processes it, and hands it back through setBlock or setBlockByRows. The tile is blended into the
 * band over the ovX columns it shares with the previous tile. When a tile reaches the right edge,
 * the band is blended into the destination over the ovY rows it shares with the previous band.
 * curX and curY give the tile's corner, doneX the band columns already filled and doneY the
 * destination rows already written.
 */
#include "vxdll/block_proc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"
#include "vxdll/blend_ramp.h"
#include "vxdll/block_read.h"
#include "vxdll/compute_tiles.h"
#include "vxdll/pixel_formats.h"

namespace {

// The processor's own records come from the engine heap, so that a refused
// record (init's set-up failure) can be driven through the heap's fault
// switch like every other allocation.
template <class T, class... A>
T* newRecord(A&&... args) {
  // The heap may refuse and give null. If the constructor throws, the memory is freed before the
  // exception goes on.
  void* p = prim::heapMalloc(sizeof(T));
  if (!p) return nullptr;
  try {
    return new (p) T(std::forward<A>(args)...);
  } catch (...) {
    prim::heapFree(p);
    throw;
  }
}

template <class T>
void deleteRecord(T*& p) noexcept {
  // The pointer is nulled, so releaseTiles, release and the destructor can all run on the same
  // record in turn.
  if (!p) return;
  p->~T();
  prim::heapFree(p);
  p = nullptr;
}

// Samples of the band and the destination; 16-bit rows need not be 2-byte
// aligned in the caller's buffer.
template <class S>
inline S loadSample(const unsigned char* row, int64_t i) {
  S v;
  // memcpy reads a sample at any alignment.
  std::memcpy(&v, row + static_cast<int64_t>(sizeof(S)) * i, sizeof(S));
  return v;
}
template <class S>
inline void storeSample(unsigned char* row, int64_t i, S v) {
  std::memcpy(row + static_cast<int64_t>(sizeof(S)) * i, &v, sizeof(S));
}

// The three channels of the tile: the planes (pixel step 1) or the
// interleaved tile (pixel step 3).
struct TileChannels {
  unsigned char* base[3];
  int64_t stride[3];
  // Strides are in bytes. For the interleaved tile, base[c] is already offset by c floats, so
  // row(c, r)[j * 3] is channel c of pixel j.
  float* row(int c, int32_t r) const { return reinterpret_cast<float*>(base[c] + stride[c] * r); }
};

// Scales one tile row back to sample units, cross-fades its first ovX
// columns with what the band row holds there, and stores cw columns into
// the band row with round-half-to-even and saturation to 0..hi.
template <class S, int Step>
void blendRowIntoBand(const float* p0, const float* p1, const float* p2, unsigned char* b, int32_t cw, int32_t ovX,
                      const float* w, float scale, float hi) {
  constexpr int64_t step = Step;
  for (int32_t j = 0; j < ovX; ++j) {
    const float* p[3] = {p0, p1, p2};
    for (int c = 0; c < 3; ++c) {
      // Step is the float distance between two pixels of one channel: 1 in a plane, 3 in the
      // interleaved tile.
      float v = p[c][j * step] * scale;
      // An infinite sample blends as the largest finite one: times the
      // weight 0 of the first shared column it would give NaN.
      if (std::isinf(v)) v = std::copysign(std::numeric_limits<float>::max(), v);
      // Band rows are interleaved, so channel c of column j is sample 3j+c.
      const int64_t k = 3 * static_cast<int64_t>(j) + c;
      const float old = static_cast<float>(loadSample<S>(b, k));
      // For ovX of 4 or more, w[0] is 0, so the first shared column keeps the band's old value.
      // For ovX 3, column 1 has weight 0.5, so new 200 over old 100 gives 150.
      v = v * w[j] + (1.0f - w[j]) * old;
      storeSample<S>(b, k, kl::roundToSample<S>(v, hi));
    }
  }
  // Columns past the overlap are new to the band and are stored without blending.
  for (int32_t j = ovX; j < cw; ++j) {
    const int64_t k = 3 * static_cast<int64_t>(j);
    storeSample<S>(b, k, kl::roundToSample<S>(p0[j * step] * scale, hi));
    storeSample<S>(b, k + 1, kl::roundToSample<S>(p1[j * step] * scale, hi));
    storeSample<S>(b, k + 2, kl::roundToSample<S>(p2[j * step] * scale, hi));
  }
}

template <class S>
unsigned char* bandAt(unsigned char* band, int64_t bandStride, int32_t r, int32_t curX) {
  // Column curX starts curX * 3 samples into band row r.
  return band + bandStride * r + static_cast<int64_t>(curX) * 3 * static_cast<int64_t>(sizeof(S));
}

// The whole tile's rows into the band.
template <class S, int Step>
void blendTileIntoBand(const TileChannels& t, unsigned char* band, int64_t bandStride, int32_t curX, int32_t cw,
                       int32_t rows, int32_t ovX, const float* w, float scale, float hi) {
  // Each row's work goes through failure.run, and rethrow follows the loop, because an exception
  // must not leave an OpenMP parallel region.
  kl::ParallelFailure failure;
#pragma omp parallel for schedule(static)
  for (int32_t r = 0; r < rows; ++r) {
    failure.run(r, [&] {
      blendRowIntoBand<S, Step>(t.row(0, r), t.row(1, r), t.row(2, r), bandAt<S>(band, bandStride, r, curX), cw, ovX,
                                w, scale, hi);
    });
  }
  failure.rethrow();
}

// Tile rows made one at a time into a row of each thread, then into the band.
template <class S>
void blendMadeRowsIntoBand(const BlockProcC3P3::TileRowMaker& makeRow, unsigned char* band, int64_t bandStride,
                           int32_t curX, int32_t cw, int32_t rows, int32_t ovX, const float* w, float scale,
                           float hi) {
  kl::ParallelFailure failure;
#pragma omp parallel
  {
    // Each thread makes its own row buffers of cw pixels.
    std::vector<float> rgb, work;
    failure.run(-1, [&] {
      rgb.resize(3 * static_cast<size_t>(cw));
      work.resize(3 * static_cast<size_t>(cw));
    });
    // A thread whose buffers could not be sized skips its rows with continue rather than leaving
    // the region, because every thread of the team must reach the omp for.
    const bool ready = rgb.size() == 3 * static_cast<size_t>(cw);
#pragma omp for schedule(static)
    for (int32_t r = 0; r < rows; ++r) {
      if (!ready) continue;
      failure.run(r, [&] {
        makeRow(r, cw, rgb.data(), work.data());
        // rgb is read as interleaved triples, with step 3 from offsets 0, 1 and 2.
        blendRowIntoBand<S, 3>(rgb.data(), rgb.data() + 1, rgb.data() + 2, bandAt<S>(band, bandStride, r, curX), cw,
                               ovX, w, scale, hi);
      });
    }
  }
  failure.rethrow();
}

// Writes the completed band to destination rows curY ..: rows below ovY are
// cross-faded with what the previous band wrote (truncating), the rest copied.
template <class S>
void blendBandIntoDestination(const unsigned char* band, int64_t bandStride, unsigned char* dst, int64_t dstStride,
                              int32_t width, int32_t curY, int32_t rows, int32_t ovY, const float* w, float hi) {
  const int64_t samples = static_cast<int64_t>(width) * 3;
  kl::ParallelFailure failure;
#pragma omp parallel for schedule(static)
  for (int32_t r = 0; r < rows; ++r) {
    failure.run(r, [&] {
      const unsigned char* b = band + bandStride * r;
      // Band row r belongs at destination row curY+r.
      unsigned char* d = dst + dstStride * (static_cast<int64_t>(curY) + r);
      // Rows from ovY on were not written by the previous band, so they are copied as they are.
      if (r >= ovY) {
        std::memcpy(d, b, static_cast<size_t>(samples) * sizeof(S));
        return;
      }
      const float wn = w[r], wo = 1.0f - w[r];
      for (int64_t s = 0; s < samples; ++s) {
        const float v = static_cast<float>(loadSample<S>(b, s)) * wn + static_cast<float>(loadSample<S>(d, s)) * wo;
        // Blending into the destination truncates, while blending into the band rounds half to
        // even.
        storeSample<S>(d, s, kl::truncToSample<S>(v, hi));
      }
    });
  }
  failure.rethrow();
}

}  // namespace

namespace kl {

void allocateBandData(BandBuffer& band, int64_t size, klAllocProc allocProc, klFreeProc freeProc, void* userData) {
  // The fields are set before anything can raise, so a later releaseBandData sees null data and
  // returns true.
  band.data = nullptr;
  band.hostAllocated = false;
  band.size = size;
  band.freeProc = freeProc;
  band.userData = userData;
  if (!allocProc || !freeProc) raise(KLE_BAND_BUFFER);
  // A size of INT64_MAX is refused because size+1 would overflow.
  if (size < 0 || size >= std::numeric_limits<int64_t>::max()) raise(KLE_BAND_BUFFER);
  // One byte beyond size holds the guard.
  const int64_t request = size + 1;
  // The host's callback takes an int32 size: a larger band goes to the heap
  // rather than as a truncated request.
  if (request <= std::numeric_limits<int32_t>::max()) {
    band.data = static_cast<unsigned char*>(allocProc(static_cast<int32_t>(request), userData));
    // hostAllocated records which allocator owns the data, so release frees it with the same one.
    band.hostAllocated = band.data != nullptr;
  }
  if (!band.data) {
    // Where size_t is narrower than int64_t, a request that does not fit in size_t cannot be met.
    if (static_cast<uint64_t>(request) > std::numeric_limits<size_t>::max()) raise(KLE_BAND_BUFFER);
    band.data = static_cast<unsigned char*>(prim::heapMalloc(static_cast<size_t>(request)));
    if (!band.data) raise(KLE_BAND_BUFFER);
  }
  // A write past the band's end changes this byte, and releaseBandData checks it.
  band.data[size] = kBandGuard;
}

bool releaseBandData(BandBuffer& band) noexcept {
  if (!band.data) return true;
  const bool intact = band.data[band.size] == kBandGuard;
  // The data is freed with the allocator it came from.
  if (band.hostAllocated)
    band.freeProc(band.data, band.userData);
  else
    prim::heapFree(band.data);
  band.data = nullptr;
  return intact;
}

}  // namespace kl

BlockProcC3P3::BlockProcC3P3(bool planarMode) : planar(planarMode) {}

BlockProcC3P3::~BlockProcC3P3() { release(); }

int32_t BlockProcC3P3::init(int32_t fmt, const unsigned char* source, int32_t sourceStride, unsigned char* destination,
                            int32_t destinationStride, int32_t w, int32_t h, int32_t targetWidth,
                            int32_t targetHeight, float overlap, klAllocProc allocProc, klFreeProc freeProc,
                            void* userData) {
  format = fmt;
  src = source;
  srcStride = sourceStride;
  dst = destination;
  dstStride = destinationStride;
  width = w;
  height = h;
  // computeTiles gives the tile count along an axis, and sets the tile size and step in the
  // members passed to it.
  tilesX = computeTiles(width, targetWidth, overlap, tileWidth, stepX);
  tilesY = computeTiles(height, targetHeight, overlap, tileHeight, stepY);
  curX = curY = doneX = doneY = 0;
  started_ = false;

  // Earlier tiles go first, so records of a new size replace them. A failure below leaves the
  // records made so far for release().
  releaseTiles();
  if (tilesX == 0 || tilesY == 0) return 0;
  if (planar) {
    for (GIMG<float>*& p : planes) {
      p = newRecord<GIMG<float>>(tileWidth, tileHeight);
      if (!p) return 0;
    }
  } else {
    tile3 = newRecord<IMG3<float>>(tileWidth, tileHeight);
    if (!tile3) return 0;
  }

  releaseBand();
  // Band rows hold three samples a pixel for every format.
  bandStride = (3 * static_cast<int64_t>(bytesPerSample(format)) * width) / 8 * 8 + 8;
  // tileHeight+1 rows; allocateBandData adds the guard byte after them.
  const int64_t size = bandStride * (static_cast<int64_t>(tileHeight) + 1);
  if (!allocProc || !freeProc) kl::raise(kl::KLE_BAND_BUFFER);
  band = newRecord<BandBuffer>();
  if (!band) return 0;
  // This raises on failure; the band record stays, so releaseBand frees it.
  kl::allocateBandData(*band, size, allocProc, freeProc, userData);
  return 1;
}

bool BlockProcC3P3::advance() { return advanceWalk(curX, curY, doneX, doneY); }

bool BlockProcC3P3::advanceWalk(int32_t& x0, int32_t& y0, int32_t& dx, int32_t& dy) const {
  // When the tile does not yet reach the right edge, it steps right. With width 100, tileWidth 40
  // and stepX 35, x goes 0, 35, then 70, which is clamped to 60 so the last tile ends at 100.
  if (static_cast<int64_t>(x0) + tileWidth < width) {
    int64_t x = static_cast<int64_t>(x0) + stepX;
    if (x + tileWidth > width) x = static_cast<int64_t>(width) - tileWidth;
    // The max gives 0 when tileWidth exceeds width.
    x0 = static_cast<int32_t>(std::max<int64_t>(x, 0));
    return true;
  }
  // When the tile reaches the bottom, the walk ends.
  if (static_cast<int64_t>(y0) + tileHeight >= height) return false;
  x0 = 0;
  // A new band starts empty, so its first tile has ovX 0.
  dx = 0;
  // dy is taken from y0 before y0 moves: these are the destination rows the finished band covered,
  // capped at height.
  dy = static_cast<int32_t>(std::min<int64_t>(height, static_cast<int64_t>(y0) + tileHeight));
  int64_t y = static_cast<int64_t>(y0) + stepY;
  if (y + tileHeight > height) y = static_cast<int64_t>(height) - tileHeight;
  y0 = static_cast<int32_t>(std::max<int64_t>(y, 0));
  return true;
}

// The walk is replayed on local copies from 0, so the current position is not disturbed.
std::vector<TilePosition> BlockProcC3P3::tilePositions() const {
  std::vector<TilePosition> out;
  if (tilesX == 0 || tilesY == 0) return out;
  int32_t x = 0, y = 0, dx = 0, dy = 0;
  // The first position is recorded before any advance, as moveToNextTile does.
  do out.push_back(TilePosition{x, y});
  while (advanceWalk(x, y, dx, dy));
  return out;
}

int32_t BlockProcC3P3::advanceBlock() { return advance() ? 1 : 0; }

bool BlockProcC3P3::moveToNextTile() {
  // The first call gives the first tile without moving.
  if (started_ && !advance()) return false;
  started_ = true;
  return true;
}

GIMG<float>** BlockProcC3P3::nextBlock() {
  if (!planar || !planes[0] || !band) return nullptr;
  if (!moveToNextTile()) return nullptr;
  if (!getBlock(format, src, srcStride, width, height, curX, curY, planes)) return nullptr;
  return planes;
}

IMG3<float>* BlockProcC3P3::nextBlock3() {
  if (planar || !tile3 || !band) return nullptr;
  if (started_ && !advance()) return nullptr;
  started_ = true;
  if (!getBlock3(format, src, srcStride, width, height, curX, curY, tile3)) return nullptr;
  return tile3;
}

int32_t BlockProcC3P3::setBlock() { return planar ? setBlockFrom(planes) : setBlockFrom(nullptr); }

int32_t BlockProcC3P3::setBlockFrom(GIMG<float>* const tile[3]) {
  // ovX is the number of this tile's columns that the band already holds. A negative value means a
  // gap, and the tile is refused.
  const int32_t ovX = doneX - curX;
  if (ovX < 0) return 0;
  if (!kl::isTileFormat(format)) return 0;
  // Planar mode needs the given planes; interleaved mode needs tile3.
  if (!band || !band->data || (planar ? !tile || !tile[0] : !tile3)) return 0;
  // Tiles larger than the image are clamped at its edges.
  const int32_t cw = std::min(tileWidth, width - curX);
  const int32_t rows = std::min(tileHeight, height - curY);

  TileChannels t;
  if (planar) {
    for (int c = 0; c < 3; ++c) {
      t.base[c] = reinterpret_cast<unsigned char*>(tile[c]->data);
      t.stride[c] = tile[c]->stride;
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      t.base[c] = reinterpret_cast<unsigned char*>(tile3->data + c);
      t.stride[c] = tile3->stride;
    }
  }

  const kl::PixelFormatInfo& f = *kl::pixelFormatInfo(format);
  {
    // With ovX 0 the weights are empty and no column blends.
    const std::vector<float> w = blendRamp(ovX);
    auto blend = f.wide() ? (planar ? blendTileIntoBand<uint16_t, 1> : blendTileIntoBand<uint16_t, 3>)
                          : (planar ? blendTileIntoBand<uint8_t, 1> : blendTileIntoBand<uint8_t, 3>);
    blend(t, band->data, bandStride, curX, cw, rows, ovX, w.data(), f.writeScale(), f.highest());
  }
  return finishTile(cw, rows);
}

int32_t BlockProcC3P3::setBlockByRows(const TileRowMaker& makeRow) {
  const int32_t ovX = doneX - curX;
  if (ovX < 0) return 0;
  if (!kl::isTileFormat(format)) return 0;
  if (!band || !band->data) return 0;
  const int32_t cw = std::min(tileWidth, width - curX);
  const int32_t rows = std::min(tileHeight, height - curY);
  const kl::PixelFormatInfo& f = *kl::pixelFormatInfo(format);
  const std::vector<float> w = blendRamp(ovX);
  auto blend = f.wide() ? blendMadeRowsIntoBand<uint16_t> : blendMadeRowsIntoBand<uint8_t>;
  blend(makeRow, band->data, bandStride, curX, cw, rows, ovX, w.data(), f.writeScale(), f.highest());
  // The band needs no tile record here, because makeRow produces each row.
  return finishTile(cw, rows);
}

// After a tile is in the band: a complete band goes to the destination.
int32_t BlockProcC3P3::finishTile(int32_t cw, int32_t rows) {
  const kl::PixelFormatInfo& f = *kl::pixelFormatInfo(format);
  const bool wide = f.wide();
  const float hi = f.highest();
  // Only a tile that reaches the right edge completes the band.
  if (static_cast<int64_t>(curX) + tileWidth >= width) {
    // ovY is the number of destination rows the previous band already wrote.
    const int32_t ovY = doneY - curY;
    if (ovY < 0) return 0;
    const std::vector<float> w = blendRamp(ovY);
    if (wide)
      blendBandIntoDestination<uint16_t>(band->data, bandStride, dst, dstStride, width, curY, rows, ovY, w.data(), hi);
    else
      blendBandIntoDestination<uint8_t>(band->data, bandStride, dst, dstStride, width, curY, rows, ovY, w.data(), hi);
  }
  // With tileWidth 40, a tile at 30 sets doneX to 70. The next tile, at 60, then has ovX 10.
  doneX = static_cast<int32_t>(std::min<int64_t>(width, static_cast<int64_t>(curX) + cw));
  return 1;
}

// The band is kept here; init releases it separately.
void BlockProcC3P3::releaseTiles() noexcept {
  deleteRecord(tile3);
  for (GIMG<float>*& p : planes) deleteRecord(p);
}

void BlockProcC3P3::releaseBand() noexcept {
  if (!band) return;
  const bool intact = kl::releaseBandData(*band);
  deleteRecord(band);
  // The guard is reported deferred, after the band is freed, since this method is noexcept.
  if (!intact) kl::reportDeferred(kl::KLE_BAND_GUARD);
}

// Each step nulls what it frees, so the destructor can follow an explicit release().
void BlockProcC3P3::release() noexcept {
  deleteRecord(tile3);
  releaseBand();
  for (GIMG<float>*& p : planes) deleteRecord(p);
}
