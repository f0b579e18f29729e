/*
 * Measures how much plane 0 of a frame changes against its four direct neighbours over a block the
 * size of out. Both entry points validate through activityArgs, then share activity; the 8-bit
 * form uses the caller's S1 and S2, the 16-bit form allocates its own.
 */
#include "filters/local_activity.h"

#include "planes/block_arith.h"

namespace vx {
namespace {

using namespace detail;

template <class T>
bool activityArgs(const Plane3Buf<T>& frame3, int32_t x, int32_t y, const PlaneBuf<T>& out) {
  const int32_t w = out.width, h = out.height;
  if (!holdsSize(out, w, h)) return false;
  // A block with no pixels needs no frame; otherwise the grown block is tested in 64-bit, so x - 1
  // and w + 2 cannot overflow int32.
  return w == 0 || h == 0 || holdsBlock(frame3, int64_t(x) - 1, int64_t(y) - 1, int64_t(w) + 2, int64_t(h) + 2);
}

template <class T>
void activity(const Plane3Buf<T>& frame3, int32_t x, int32_t y, PlaneBuf<T>& out, PlaneBuf<T>& hor,
              PlaneBuf<T>& ver) {
  const int32_t w = out.width, h = out.height;
  const auto f = win(frame3, 0, x, y);
  const auto left = win(frame3, 0, x - 1, y), right = win(frame3, 0, x + 1, y);
  const auto up = win(frame3, 0, x, y - 1), down = win(frame3, 0, x, y + 1);
  // out holds the left and up differences as a temporary and takes the final mean only after hor
  // and ver are complete, so this order must hold.
  const auto hw = win(hor), vw = win(ver), tw = win(out);
  absDiff(f, left, tw, w, h);
  absDiff(f, right, hw, w, h);
  mean(asConst(tw), asConst(hw), hw, w, h);
  absDiff(f, up, tw, w, h);
  absDiff(f, down, vw, w, h);
  mean(asConst(tw), asConst(vw), vw, w, h);
  mean(asConst(vw), asConst(hw), tw, w, h);
}

}  // namespace

int localActivity_8u(const Plane3Buf<uint8_t>& frame3, int32_t x, int32_t y, PlaneBuf<uint8_t>& out,
                     PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2) {
  const int32_t w = out.width, h = out.height;
  if (!activityArgs(frame3, x, y, out) || !holdsSize(S1, w, h) || !holdsSize(S2, w, h)) return 0;
  if (w == 0 || h == 0) return 1;
  activity(frame3, x, y, out, S1, S2);
  return 1;
}

int localActivity_16s(const Plane3Buf<int16_t>& frame3, int32_t x, int32_t y, PlaneBuf<int16_t>& out) {
  if (!activityArgs(frame3, x, y, out)) return 0;
  if (out.width == 0 || out.height == 0) return 1;
  PlaneBuf<int16_t> hor(out.width, out.height), ver(out.width, out.height);
  activity(frame3, x, y, out, hor, ver);
  return 1;
}

}  // namespace vx
