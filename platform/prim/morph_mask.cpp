#include "platform/prim/morph_mask.h"

#include <algorithm>
#include <cstring>

#include "platform/prim/alloc.h"

namespace prim {
namespace {

struct MaxOp {
  static constexpr uint8_t kNeutral = 0;
  static uint8_t apply(uint8_t a, uint8_t b) { return a > b ? a : b; }
  // f1 gives strictly larger terms than f2.
  static bool better(int32_t f1, int32_t f2) { return f1 > f2; }
  // Terms that saturate to the neutral value change nothing.
  static bool useless(int32_t f) { return f <= -255; }
};

struct MinOp {
  static constexpr uint8_t kNeutral = 255;
  static uint8_t apply(uint8_t a, uint8_t b) { return a < b ? a : b; }
  static bool better(int32_t f1, int32_t f2) { return f1 < f2; }
  static bool useless(int32_t f) { return f >= 255; }
};

inline int32_t clampOffset(int32_t m) { return m < -255 ? -255 : (m > 255 ? 255 : m); }

// acc(x) = op(acc(x), sat(v(x) + m)) for x < w.
template <class Op>
void accumulate(uint8_t* acc, const uint8_t* v, int32_t m, int32_t w) {
  const int32_t mc = clampOffset(m);
  if (mc >= 0) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t t = v[x] + mc;
      acc[x] = Op::apply(acc[x], static_cast<uint8_t>(t > 255 ? 255 : t));
    }
  } else {
    const int32_t s = -mc;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t t = v[x] - s;
      acc[x] = Op::apply(acc[x], static_cast<uint8_t>(t < 0 ? 0 : t));
    }
  }
}

template <class Op>
void combineRow(uint8_t* acc, const uint8_t* v, int32_t w) {
  for (int32_t x = 0; x < w; ++x) acc[x] = Op::apply(acc[x], v[x]);
}

// Replicated copy of a source row: out[k] = row[clamp(k - pad)], k < w + 2 pad.
void padRow(const uint8_t* row, int32_t w, int32_t pad, uint8_t* out) {
  std::memset(out, row[0], static_cast<size_t>(pad));
  std::memcpy(out + pad, row, static_cast<size_t>(w));
  std::memset(out + pad + w, row[w - 1], static_cast<size_t>(pad));
}

struct HeapBlock {
  void* p = nullptr;
  explicit HeapBlock(int64_t bytes) {
    if (bytes > 0) p = heapMalloc(static_cast<size_t>(bytes));
  }
  ~HeapBlock() { heapFree(p); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
};

inline int32_t clampRow(int64_t y, int32_t h) { return static_cast<int32_t>(y < 0 ? 0 : (y >= h ? h - 1 : y)); }

// Element-by-element evaluation, for any mask.
template <class Op>
Status morphGeneral(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                    const int32_t* mask, RoiSize ms, int32_t ax, int32_t ay) {
  const int32_t w = roi.width, h = roi.height;
  // The padded row covers the offsets -ax .. mw - 1 - ax on either side.
  const int64_t left = std::max<int64_t>(0, ax), right = std::max<int64_t>(0, ms.width - 1 - ax);
  const int64_t padded = w + left + right;
  HeapBlock block(padded);
  if (block.p == nullptr) return kMemAllocErr;
  uint8_t* p = static_cast<uint8_t*>(block.p);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = rowPtr(dst, dstStep, y);
    std::memset(out, Op::kNeutral, static_cast<size_t>(w));
    for (int32_t j = 0; j < ms.height; ++j) {
      const uint8_t* s = rowPtr(src, srcStep, clampRow(static_cast<int64_t>(y) + j - ay, h));
      std::memset(p, s[0], static_cast<size_t>(left));
      std::memcpy(p + left, s, static_cast<size_t>(w));
      std::memset(p + left + w, s[w - 1], static_cast<size_t>(right));
      for (int32_t i = 0; i < ms.width; ++i) {
        const int32_t m = mask[static_cast<int64_t>(j) * ms.width + i];
        // Offset i - ax lands at padded index x + i - ax + left = x + i.
        accumulate<Op>(out, p + i, m, w);
      }
    }
  }
  return kOk;
}

// True when every row is symmetric about the anchor column and never gets
// better away from it.
template <class Op>
bool radialRows(const int32_t* mask, RoiSize ms, int32_t ax) {
  if (ms.width % 2 == 0 || ax != ms.width / 2) return false;
  for (int32_t j = 0; j < ms.height; ++j) {
    const int32_t* r = mask + static_cast<int64_t>(j) * ms.width + ax;
    for (int32_t i = 1; i <= ax; ++i)
      if (r[i] != r[-i] || Op::better(r[i], r[i - 1])) return false;
  }
  return true;
}

struct Term {
  int32_t width;  // half-width of the running extremum
  int32_t value;  // mask value added to it
};

template <class Op>
Status morphRadial(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                   const int32_t* mask, RoiSize ms, int32_t ax, int32_t ay) {
  const int32_t w = roi.width, h = roi.height, mh = ms.height;
  // Windows wider than the row all see the whole (replicated) row.
  const int32_t wmax = std::min(ax, w - 1);
  auto rowOf = [&](int32_t j) { return mask + static_cast<int64_t>(j) * ms.width + ax; };

  // Per mask row: a hash of its right half, the sort order, the row that
  // leads its group of equal rows, the next member of that group, and the
  // range of the leader's terms.
  const int64_t perRow = 2 * sizeof(uint64_t) + 2 * sizeof(int64_t) + 3 * sizeof(int32_t);
  HeapBlock meta(static_cast<int64_t>(mh) * perRow);
  if (meta.p == nullptr) return kMemAllocErr;
  uint64_t* hash = static_cast<uint64_t*>(meta.p);
  int64_t* termStart = reinterpret_cast<int64_t*>(hash + mh);
  int64_t* termEnd = termStart + mh;
  int32_t* order = reinterpret_cast<int32_t*>(termEnd + mh);
  int32_t* leader = order + mh;
  int32_t* next = leader + mh;
  for (int32_t j = 0; j < mh; ++j) {
    uint64_t v = 1469598103934665603ull;
    const int32_t* r = rowOf(j);
    for (int32_t i = 0; i <= ax; ++i) v = (v ^ static_cast<uint32_t>(r[i])) * 1099511628211ull;
    hash[j] = v;
    order[j] = j;
    next[j] = -1;
  }
  std::sort(order, order + mh, [&](int32_t a, int32_t b) { return hash[a] != hash[b] ? hash[a] < hash[b] : a < b; });
  for (int32_t k = 0; k < mh;) {
    int32_t e = k;
    while (e < mh && hash[order[e]] == hash[order[k]]) ++e;
    // Within equal hashes rows are in increasing index order, so the first
    // matching leader found is the lowest-numbered equal row.
    for (int32_t q = k; q < e; ++q) {
      const int32_t j = order[q];
      leader[j] = j;
      for (int32_t p = k; p < q; ++p) {
        const int32_t c = order[p];
        if (leader[c] == c && std::memcmp(rowOf(c), rowOf(j), sizeof(int32_t) * (static_cast<size_t>(ax) + 1)) == 0) {
          leader[j] = c;
          break;
        }
      }
    }
    k = e;
  }
  for (int32_t j = mh - 1; j >= 0; --j) {
    if (leader[j] == j) continue;
    // Link j right after its leader (members end up in increasing order).
    next[j] = next[leader[j]];
    next[leader[j]] = j;
  }

  // A leader's terms: the widths where the row's value steps to a worse one
  // (a wider window with the same value dominates), without the ones that
  // saturate to the neutral value.
  int64_t termCount = 0;
  for (int32_t j = 0; j < mh; ++j)
    if (leader[j] == j) termCount += static_cast<int64_t>(wmax) + 1;
  HeapBlock termBlock(termCount * static_cast<int64_t>(sizeof(Term)));
  const int64_t paddedBytes = static_cast<int64_t>(w) + 2 * static_cast<int64_t>(wmax);
  const int64_t work = paddedBytes + (static_cast<int64_t>(wmax) + 2) * w;
  HeapBlock workBlock(work);
  if (termBlock.p == nullptr || workBlock.p == nullptr) return kMemAllocErr;
  Term* terms = static_cast<Term*>(termBlock.p);
  int64_t used = 0;
  for (int32_t j = 0; j < mh; ++j) {
    termStart[j] = termEnd[j] = used;
    if (leader[j] != j) continue;
    const int32_t* r = rowOf(j);
    for (int32_t u = 0; u <= wmax; ++u) {
      if (Op::useless(r[u])) continue;
      if (u < wmax && !Op::better(r[u], r[u + 1])) continue;
      terms[used++] = Term{u, r[u]};
    }
    termEnd[j] = used;
  }

  uint8_t* padded = static_cast<uint8_t*>(workBlock.p);
  uint8_t* ext = padded + paddedBytes;  // wmax + 1 rows of running extrema
  uint8_t* rowTerm = ext + (static_cast<int64_t>(wmax) + 1) * w;

  for (int32_t y = 0; y < h; ++y) std::memset(rowPtr(dst, dstStep, y), Op::kNeutral, static_cast<size_t>(w));
  for (int32_t ys = 0; ys < h; ++ys) {
    const uint8_t* s = rowPtr(src, srcStep, ys);
    padRow(s, w, wmax, padded);
    std::memcpy(ext, s, static_cast<size_t>(w));
    for (int32_t u = 1; u <= wmax; ++u) {
      const uint8_t* prev = ext + static_cast<int64_t>(u - 1) * w;
      uint8_t* cur = ext + static_cast<int64_t>(u) * w;
      const uint8_t* lo = padded + wmax - u;
      const uint8_t* hi = padded + wmax + u;
      for (int32_t x = 0; x < w; ++x) cur[x] = Op::apply(prev[x], Op::apply(lo[x], hi[x]));
    }
    for (int32_t j = 0; j < mh; ++j) {
      if (leader[j] != j || termStart[j] == termEnd[j]) continue;
      std::memset(rowTerm, Op::kNeutral, static_cast<size_t>(w));
      for (int64_t t = termStart[j]; t < termEnd[j]; ++t)
        accumulate<Op>(rowTerm, ext + static_cast<int64_t>(terms[t].width) * w, terms[t].value, w);
      // Every mask row of the group feeds the output rows y whose replicated
      // source row clamp(y + dy) is ys.
      const int64_t tlo = ys == 0 ? INT32_MIN : ys, thi = ys == h - 1 ? INT32_MAX : ys;
      for (int32_t jj = j; jj >= 0; jj = next[jj]) {
        const int64_t dy = static_cast<int64_t>(jj) - ay;
        const int64_t y0 = std::max<int64_t>(0, tlo - dy), y1 = std::min<int64_t>(h - 1, thi - dy);
        for (int64_t y = y0; y <= y1; ++y) combineRow<Op>(rowPtr(dst, dstStep, static_cast<int32_t>(y)), rowTerm, w);
      }
    }
  }
  return kOk;
}

template <class Op>
Status morph(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi, const int32_t* mask,
             RoiSize ms, int32_t ax, int32_t ay) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (mask == nullptr) return kNullPtrErr;
  if (ms.width <= 0 || ms.height <= 0) return kSizeErr;
  if (ax < 0 || ax >= ms.width || ay < 0 || ay >= ms.height) return kBadArgErr;
  if (src == dst) return kBadArgErr;
  if (radialRows<Op>(mask, ms, ax)) return morphRadial<Op>(src, srcStep, dst, dstStep, roi, mask, ms, ax, ay);
  return morphGeneral<Op>(src, srcStep, dst, dstStep, roi, mask, ms, ax, ay);
}

}  // namespace

Status dilateMask_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                     const int32_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY) {
  return morph<MaxOp>(src, srcStep, dst, dstStep, roi, mask, maskSize, anchorX, anchorY);
}

Status erodeMask_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                    const int32_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY) {
  return morph<MinOp>(src, srcStep, dst, dstStep, roi, mask, maskSize, anchorX, anchorY);
}

}  // namespace prim
