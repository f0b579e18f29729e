/*
 * Picks nine fields (frame and line offset) out of five consecutive frames by the keepEven and
 * evenFirst flags, runs a de-interlacing core on them and weaves the kept and missing fields back.
 * The block driver cuts luma fields with a margin of context around one ARGB block, takes chroma
 * from the current field only and interpolates it for the missing rows. The two whole-frame
 * drivers share throughFields: it cuts RGB fields, starts the missing field as a copy of the
 * current one, hands the nine fields to a core lambda and weaves the result into frames[2] only
 * after every field has been read.
 */
#include "drivers/di_drivers3.h"

#include <algorithm>
#include <utility>

#include "cores/di_core.h"
#include "cores/di_core3.h"
#include "cores/di_fields3.h"
#include "cores/di_nbest.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"

namespace vx {
namespace detail {

void fieldSources(int keepEven, int evenFirst, FieldSource out[9]) {
  static const FieldSource table[4][9] = {
      {{2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}},  // keepEven, evenFirst
      {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {3, 1}, {3, 0}, {4, 1}, {4, 0}},  // keepEven, odd first
      {{2, 1}, {2, 2}, {1, 1}, {1, 2}, {0, 1}, {3, 2}, {3, 1}, {4, 2}, {4, 1}},  // keep odd, evenFirst
      {{2, 1}, {1, 2}, {1, 1}, {0, 2}, {0, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}},  // keep odd, odd first
  };
  // Row index = 2 when the odd field is kept, plus 1 when the odd rows come first; e.g. keepEven
  // 0, evenFirst 1 gives row 2, keepEven 1, evenFirst 0 gives row 1.
  const int row = (keepEven != 0 ? 0 : 2) + (evenFirst != 0 ? 0 : 1);
  std::copy_n(table[row], 9, out);
}

}  // namespace detail

namespace {

constexpr int32_t kContextColumns = 38;
constexpr int32_t kContextRows = 38;  // field rows

bool framesPresent(const uint8_t* const frames[5]) {
  if (frames == nullptr) return false;
  for (int i = 0; i < 5; ++i)
    if (frames[i] == nullptr) return false;
  return true;
}

}  // namespace

int deinterlaceBlockARGB_8u(const uint8_t* const frames[5], const int32_t rowBytes[5], int32_t, uint8_t* out,
                            int32_t outRowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y,
                            int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength, float noiseFloor,
                            int slots, float balance, int showWeightSums) {
  if (!framesPresent(frames) || rowBytes == nullptr || out == nullptr || x < 0 || y < 0 || x >= frameWidth ||
      y >= frameHeight || bw <= 0 || bh <= 0)
    return 0;
  // The block is clipped at the right and bottom only, since x and y were checked to lie inside;
  // e.g. frameWidth 100, x 90, bw 32 gives bwc 10 and BW 10 + 76 = 86.
  const int32_t bwc = std::min(bw, frameWidth - x), bhc = std::min(bh, frameHeight - y);
  const int32_t BW = bwc + 2 * kContextColumns;
  // Height in field rows: half the clipped block plus 38 rows of context above and below, raised
  // to even; e.g. bhc 34 gives 17 + 76 = 93, made 94, while bhc 33 gives 16 + 76 = 92.
  int32_t BH = bhc / 2 + 2 * kContextRows;
  if (BH % 2 != 0) ++BH;

  detail::FieldSource src[9];
  detail::fieldSources(keepEven, evenFirst, src);
  // The top context is 76 frame rows because each of the 38 context rows is a field row, spanning
  // two frame rows.
  const int32_t x0 = x - kContextColumns, y0 = y - 2 * kContextRows;
  PlaneBuf<uint8_t> luma[9], keptLuma, missingLuma(BW, BH);
  for (auto& p : luma) p.resize(BW, BH);
  Plane3Buf<uint8_t> C(BW, BH), M(BW, BH), scratch(BW, BH);
  for (int i = 0; i < 9; ++i)
    extractLumaFieldARGB_8u(frames[src[i].frame], rowBytes[src[i].frame], frameWidth, frameHeight, x0, y0,
                            src[i].lineOffset, luma[i]);
  // Chroma comes from the current field (src[0]) only; the other eight fields contribute luma
  // alone.
  extractFieldARGB3_8u(frames[src[0].frame], rowBytes[src[0].frame], frameWidth, frameHeight, x0, y0,
                       src[0].lineOffset, C, scratch);

  deinterlaceFields_8u(luma[0], luma[1], luma[2], luma[3], luma[4], luma[5], luma[6], luma[7], luma[8], keptLuma,
                       missingLuma, strength, noiseFloor, slots, balance, showWeightSums);

  // The result window starts past the context and holds bhc / 2 + 1 field rows, e.g. 17 rows for
  // bhc 32 or 33.
  const int32_t rx = kContextColumns, ry = kContextRows, rw = bwc, rh = bhc / 2 + 1;
  // Kept and missing luma go into plane 0 of C and M at the same window, so the weave reads both
  // from (rx, ry).
  detail::copyBlock(detail::win(std::as_const(keptLuma), rx, ry), detail::win(C, 0, rx, ry), rw, rh);
  detail::copyBlock(detail::win(std::as_const(missingLuma), rx, ry), detail::win(M, 0, rx, ry), rw, rh);
  // Each missing chroma row is the mean of the current field's rows ry + j and ry + j + 1, the two
  // kept rows around it; the lower row stays inside BH because BH leaves 38 context rows below the
  // window.
  for (int k = 1; k < 3; ++k)
    detail::mean(detail::win(std::as_const(C), k, rx, ry), detail::win(std::as_const(C), k, rx, ry + 1),
                 detail::win(M, k, rx, ry), rw, rh);

  // Parity 0 weaves the kept field onto even rows; the convert flag is 1 (RGB) only when
  // showWeightSums is 0.
  weaveFieldsARGB3_8u(C, M, rx, ry, out, outRowBytes, frameWidth, frameHeight, x, y, bwc, bhc,
                      keepEven != 0 ? 0 : 1, showWeightSums == 0 ? 1 : 0, scratch);
  return 1;
}

namespace {

// Cuts the nine fields of the table out of packed RGB frames, runs `core`
// (fields, kept, missing) and weaves the result into frames[2].
template <class Core>
int throughFields(uint8_t* const frames[5], int32_t width, int32_t height, int keepEven, int evenFirst, int convert,
                  Core core) {
  // A height below 2 would give fields of no rows; fields are width x height / 2, so an odd height
  // such as 5 gives 2 field rows.
  if (!framesPresent(frames) || width < 1 || height < 2) return 0;
  const int32_t fh = height / 2;
  detail::FieldSource src[9];
  detail::fieldSources(keepEven, evenFirst, src);
  Plane3Buf<uint8_t> fields[9], kept, missing, scratch(width, fh);
  for (auto& f : fields) f.resize(width, fh);
  for (int i = 0; i < 9; ++i)
    extractFieldRGB3_8u(frames[src[i].frame], width, height, src[i].lineOffset, fields[i], scratch);
  // The missing field starts as the current field, so any border the core leaves unwritten repeats
  // the current field's pixels.
  copyPlanes3_8u(fields[0], missing);
  core(fields, kept, missing);
  // frames[2] is also a source (current field and neighbours), so it is overwritten only here,
  // after all nine fields were extracted.
  weaveFieldsRGB3_8u(kept, missing, frames[2], width, height, keepEven != 0 ? 0 : 1, convert, scratch);
  return 1;
}

}  // namespace

int deinterlaceFramesRGB3_8u(uint8_t* const frames[5], int32_t width, int32_t height, int keepEven, int evenFirst,
                             float strength, float noiseFloor, float chromaWeight, int slots, float balance,
                             const float* sigmas, int showWeightSums) {
  // showWeightSums 0 selects RGB output; otherwise the planes are woven as they are.
  return throughFields(frames, width, height, keepEven, evenFirst, showWeightSums == 0 ? 1 : 0,
                       [&](const Plane3Buf<uint8_t>* f, Plane3Buf<uint8_t>& kept, Plane3Buf<uint8_t>& missing) {
                         deinterlaceFields3_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing,
                                               strength, noiseFloor, chromaWeight, slots, balance, sigmas,
                                               showWeightSums);
                       });
}

int deinterlaceFramesNBestRGB3_8u(uint8_t* const frames[5], int32_t width, int32_t height, int keepEven,
                                  int evenFirst, int weaveMode, float missingStrength, float keptStrength, int n) {
  // Only weaveMode 0 converts to RGB; weaveMode 1 also turns on the core's diagnostic below.
  return throughFields(frames, width, height, keepEven, evenFirst, weaveMode == 0 ? 1 : 0,
                       [&](const Plane3Buf<uint8_t>* f, Plane3Buf<uint8_t>& kept, Plane3Buf<uint8_t>& missing) {
                         deinterlaceFieldsNBest3_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept,
                                                    missing, weaveMode == 1 ? 1 : 0, keptStrength, missingStrength,
                                                    1.0f, 0.05f, n);
                       });
}

}  // namespace vx
