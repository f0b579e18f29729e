// The de-interlaced frame: five interlaced w x h frames to one progressive
// frame. The luma block by block through the multi-field core; the chroma
// is the centre frame's with the other field's rows replaced by the mean of
// the kept rows around them.
#include "graph/frame_di.h"

#include <algorithm>

#include "cores/di_core.h"
#include "graph/block_loop.h"
#include "graph/frame_nodes.h"
#include "graph/rez_status.h"
#include "planes/block_arith.h"
#include "planes/plane_border.h"
#include "planes/plane_copy.h"
#include "platform/prim/prim.h"

namespace vx {
namespace {

constexpr int32_t kInputs = 5;
constexpr int32_t kCentre = 2;

template <class T>
void extractField(const T* src, int32_t srcStep, int32_t width, int32_t height, int32_t x0, int32_t y0,
                  int32_t lineOffset, PlaneBuf<T>* dest) {
  if (src == nullptr || dest == nullptr || dest->data == nullptr || width <= 0 || height <= 0) return;
  const int32_t DW = dest->width, DH = dest->height;
  // field rows k whose frame row y0 + lineOffset + 2k lies in the frame
  const int64_t first = int64_t(y0) + lineOffset;
  int64_t kmin = first >= 0 ? 0 : (-first + 1) / 2;
  int64_t kmax = first > height - 1 ? -1 : (int64_t(height) - 1 - first) / 2;
  // dest columns [left, right) lie inside the frame's columns.
  const int32_t left = int32_t(std::clamp<int64_t>(-int64_t(x0), 0, DW));
  const int32_t right = std::max(left, int32_t(std::clamp<int64_t>(int64_t(width) - x0, 0, DW)));
  for (int32_t k = 0; k < DH; ++k) {
    int64_t r;
    if (kmin <= kmax) {
      r = first + 2 * std::clamp<int64_t>(k, kmin, kmax);
    } else {
      r = std::clamp<int64_t>(first + 2 * int64_t(k), 0, height - 1);
    }
    const T* s = prim::rowPtr(src, srcStep, int32_t(r));
    T* d = dest->row(k);
    // Columns left of the frame repeat its first column, those right of it
    // its last; the ones inside are copied.
    std::fill(d, d + left, s[0]);
    // A block wholly beside the frame copies nothing (and forms no pointer
    // outside the row).
    if (left < right) std::copy(s + (int64_t(x0) + left), s + (int64_t(x0) + right), d + left);
    std::fill(d + right, d + DW, s[width - 1]);
  }
}

template <class T>
void weaveFields(const PlaneBuf<T>* kept, const PlaneBuf<T>* missing, int32_t sx, int32_t sy, T* out,
                 int32_t outStep, int32_t H, int32_t x, int32_t y, int32_t bw, int32_t bh, int32_t parity) {
  if (kept == nullptr || missing == nullptr || out == nullptr || bw <= 0 || bh <= 0 || x < 0 || y < 0) return;
  int32_t rowsK = bh / 2;
  if (y + 2 * rowsK + parity - 1 > H - 2) rowsK = (H - y - parity - 3) / 2 + 1;
  int32_t rowsM = rowsK;
  if (y + 2 * rowsK + parity > H - 2) rowsM = (H - y - parity - 3) / 2 + 1;
  auto put = [&](const PlaneBuf<T>& f, int32_t rows, int32_t first) {
    const int32_t cols = std::min(bw, f.width - sx);
    for (int32_t k = 0; k < rows; ++k) {
      const int32_t fy = sy + k, oy = first + 2 * k;
      if (fy < 0 || fy >= f.height || oy < 0 || oy >= H || f.data == nullptr) continue;
      std::copy(f.row(fy) + sx, f.row(fy) + sx + std::max(cols, 0), prim::rowPtr(out, outStep, oy) + x);
    }
  };
  if (sx < 0) return;
  put(*kept, rowsK, y + parity);
  put(*missing, rowsM, y + parity + 1);
}

inline int fieldsCore(const PlaneBuf<uint8_t>* f, PlaneBuf<uint8_t>& kept, PlaneBuf<uint8_t>& missing, float s,
                      float n, int slots, float b) {
  return deinterlaceFields_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing, s, n, slots, b, 0);
}
inline int fieldsCore(const PlaneBuf<int16_t>* f, PlaneBuf<int16_t>& kept, PlaneBuf<int16_t>& missing, float s,
                      float n, int slots, float b) {
  return deinterlaceFields_16s(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing, s, n, slots, b,
                               0);
}

// Frame index and line offset of current, prev1 .. prev4, next1 .. next4,
// by column (keepEven, evenFirst) = (1,1), (1,0), (0,1), (0,0).
struct FieldSource {
  int8_t frame, offset;
};
constexpr FieldSource kFieldTable[9][4] = {
    {{2, 0}, {2, 0}, {2, 1}, {2, 1}},  // current
    {{1, 1}, {2, 1}, {2, 2}, {1, 2}},  // prev1
    {{1, 0}, {1, 0}, {1, 1}, {1, 1}},  // prev2
    {{0, 1}, {1, 1}, {1, 2}, {0, 2}},  // prev3
    {{0, 0}, {0, 0}, {0, 1}, {0, 1}},  // prev4
    {{2, 1}, {3, 1}, {3, 2}, {2, 2}},  // next1
    {{3, 0}, {3, 0}, {3, 1}, {3, 1}},  // next2
    {{3, 1}, {4, 1}, {4, 2}, {3, 2}},  // next3
    {{4, 0}, {4, 0}, {4, 1}, {4, 1}},  // next4
};

template <class T>
int deinterlaceBlock(const PlaneBuf<T>* const* inputs, int32_t count, PlaneBuf<T>& output, int32_t x, int32_t y,
                     int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength, float noiseFloor, int slots,
                     float balance) {
  if (count != kInputs || inputs == nullptr) return 0;
  for (int32_t i = 0; i < kInputs; ++i)
    if (inputs[i] == nullptr || inputs[i]->data == nullptr) return 0;
  const int32_t W = inputs[0]->width, H = inputs[0]->height;
  if (x < 0 || y < 0 || x >= W || y >= H || bw <= 0 || bh <= 0) return 0;
  if (x + bw > W) bw = W - x;
  if (y + bh > H) bh = H - y;
  const int32_t BW = bw + 2 * kFieldContext;
  int32_t BH = bh / 2 + 2 * kFieldContext;
  if (BH & 1) ++BH;
  const int32_t x0 = x - kFieldContext, y0 = y - 2 * kFieldContext;
  const int column = keepEven ? (evenFirst ? 0 : 1) : (evenFirst ? 2 : 3);
  PlaneBuf<T> fields[9];
  for (int32_t i = 0; i < 9; ++i) {
    fields[i].resize(BW, BH);
    const FieldSource s = kFieldTable[i][column];
    const PlaneBuf<T>& p = *inputs[s.frame];
    extractField(p.data, p.step, p.width, p.height, x0, y0, s.offset, &fields[i]);
  }
  PlaneBuf<T> kept(BW, BH), missing(BW, BH);
  fieldsCore(fields, kept, missing, strength, noiseFloor, slots, balance);
  weaveFields(&kept, &missing, kFieldContext, kFieldContext, output.data, output.step, std::min(H, output.height), x,
              y, std::min(bw, output.width - x), bh, keepEven ? 0 : 1);
  return 1;
}

inline int copyBorderT(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d) { return copyBorder_8u(s, d, 2, 2); }
inline int copyBorderT(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d) { return copyBorder_16s(s, d, 2, 2); }
inline int copyPlaneT(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d) { return copyPlane_8u(s, d); }
inline int copyPlaneT(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d) { return copyPlane_16s(s, d); }


// The other field's rows of a chroma copy of the centre frame: the mean of
// the centre's rows above and below.
template <class T>
void interpolateChromaRows(const PlaneBuf<T>& centre, PlaneBuf<T>& own, bool keepEven) {
  const int32_t R = std::min(centre.height, own.height) / 2 - 2;
  const int32_t w = std::min(centre.width, own.width);
  for (int32_t k = 0; k < R; ++k) {
    const int32_t top = keepEven ? 2 * k : 2 * k + 1;
    const T* a = centre.row(top);
    const T* b = centre.row(top + 2);
    T* d = own.row(top + 1);
    for (int32_t i = 0; i < w; ++i) d[i] = detail::mean1(a[i], b[i]);
  }
}

}  // namespace

void extractField_8u(const uint8_t* src, int32_t srcStep, int32_t width, int32_t height, int32_t x0, int32_t y0,
                     int32_t lineOffset, PlaneBuf<uint8_t>* dest) {
  extractField(src, srcStep, width, height, x0, y0, lineOffset, dest);
}
void extractField_16s(const int16_t* src, int32_t srcStep, int32_t width, int32_t height, int32_t x0, int32_t y0,
                      int32_t lineOffset, PlaneBuf<int16_t>* dest) {
  extractField(src, srcStep, width, height, x0, y0, lineOffset, dest);
}
void weaveFields_8u(const PlaneBuf<uint8_t>* kept, const PlaneBuf<uint8_t>* missing, int32_t sx, int32_t sy,
                    uint8_t* out, int32_t outStep, int32_t, int32_t frameHeight, int32_t x, int32_t y, int32_t bw,
                    int32_t bh, int32_t parity) {
  weaveFields(kept, missing, sx, sy, out, outStep, frameHeight, x, y, bw, bh, parity);
}
void weaveFields_16s(const PlaneBuf<int16_t>* kept, const PlaneBuf<int16_t>* missing, int32_t sx, int32_t sy,
                     int16_t* out, int32_t outStep, int32_t, int32_t frameHeight, int32_t x, int32_t y, int32_t bw,
                     int32_t bh, int32_t parity) {
  weaveFields(kept, missing, sx, sy, out, outStep, frameHeight, x, y, bw, bh, parity);
}
int deinterlaceBlock_8u(const PlaneBuf<uint8_t>* const* inputs, int32_t count, PlaneBuf<uint8_t>& output, int32_t x,
                        int32_t y, int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength,
                        float noiseFloor, int slots, float balance) {
  return deinterlaceBlock(inputs, count, output, x, y, bw, bh, keepEven, evenFirst, strength, noiseFloor, slots,
                          balance);
}
int deinterlaceBlock_16s(const PlaneBuf<int16_t>* const* inputs, int32_t count, PlaneBuf<int16_t>& output, int32_t x,
                         int32_t y, int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength,
                         float noiseFloor, int slots, float balance) {
  return deinterlaceBlock(inputs, count, output, x, y, bw, bh, keepEven, evenFirst, strength, noiseFloor, slots,
                          balance);
}

template <class T>
int32_t CFrameDIP<T>::computeFrame() {
  if (this->depend == nullptr || this->depend->count != kInputs) return RezBadDependCount;
  const int32_t p = this->depend->period;
  if (p <= 0) return RezBadPeriod;  // the field rule divides by it
  const RezDIParams& prm = *params;
  const DependTimesDI* di = dependDI();
  int32_t f = di != nullptr ? di->fieldFlag : 0;
  const int32_t r = this->time % p;
  if (r <= p / 4 || r >= (3 * p) / 4) f = 1;
  const int evenFirst = prm.fieldOrder == 0;
  const int keepEven = f ? evenFirst : (prm.fieldOrder != 0);

  PlaneBuf<T>& out = this->planes[0];
  const int32_t w = out.width, h = out.height;
  const int32_t nx = std::max(w / 128, 2), ny = std::max(h / 128, 2);
  int32_t bw = std::min(w, w / nx + 2), bh = std::min(h, h / ny + 2);
  bw += bw & 1;
  bh = (bh + 3) & ~3;
  float balance = prm.balance;
  const float strength = sizeof(T) == 1 ? prm.strength : 128.f * prm.strength;

  const CFrameP<T>* in[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) in[i] = inputFrame<T>(*this, i);
  if (in[kCentre] == nullptr || in[kCentre]->time < 0) {
    this->time = FrameTimeEmpty;
    return RezOk;
  }
  const PlaneBuf<T>& centreLuma = in[kCentre]->planes[0];
  // A missing neighbour is still cut into fields but no candidate reads
  // them; one that cannot be read (no pixels, another size) is replaced by
  // the centre.
  const PlaneBuf<T>* luma[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) {
    if (in[i] == nullptr || in[i]->time < 0) balance = 0.f;
    const bool usable = in[i] != nullptr && in[i]->planes[0].width == centreLuma.width &&
                        in[i]->planes[0].height == centreLuma.height && in[i]->planes[0].data != nullptr;
    luma[i] = usable ? &in[i]->planes[0] : &centreLuma;
  }
  // The blocks write no row or column closer to the edge than the border;
  // a plane too small to have an inner part is all border, so it starts as
  // the centre frame's luma.
  if (copyBorderT(centreLuma, out) == 0) copyPlaneT(centreLuma, out);
  const int32_t stop = runBlockLoop(nx * ny, {progress, user, sizeof(T) == 1}, [&](int32_t u) {
    const int32_t x = (u % nx) * bw, y = (u / nx) * bh;
    if (x < w && y < h)
      deinterlaceBlock(luma, kInputs, out, x, y, bw, bh, keepEven, evenFirst, strength, prm.noiseFloor, prm.slots,
                       balance);
  });

  if (this->planeCount >= 3 && in[kCentre]->planeCount >= 3) {
    for (int32_t c = 1; c <= 2; ++c) copyPlaneT(in[kCentre]->planes[c], this->planes[c]);
    const CFrameP<T>* centre = in[kCentre];
#pragma omp parallel for schedule(static)
    for (int32_t c = 1; c <= 2; ++c) interpolateChromaRows(centre->planes[c], this->planes[c], keepEven != 0);
  }
  return stop;
}

template class CFrameDIP<uint8_t>;
template class CFrameDIP<int16_t>;

}  // namespace vx
