/*
 * Applies a 3 x 4 colour matrix in place to three float planes. twist takes the region the planes
 * share, copies the matrix (with the offset column zeroed when flag is non-zero) and passes each
 * plane's origin and stride to prim::colorTwist_32f_P3R. The forward and inverse entry points
 * differ only in the matrix they pass.
 */
#include "klenhlib/colour_twist.h"

#include "platform/prim/colour.h"

namespace {

// Rows are output channels: weights of input channels 0, 1, 2, then the offset.
// The forward matrix's first row is 0.299, 0.587, 0.114 times 0.71327.
constexpr float kForward[3][4] = {
    {0.21327f, 0.41869f, 0.081312f, 0.0f},
    {-0.13062f, -0.25644f, 0.38706f, 0.61176f},
    {0.37288f, -0.31224f, -0.060639f, 0.53725f},
};
constexpr float kInverse[3][4] = {
    {1.402f, 0.0f, 1.88f, -1.0100299f},
    {1.402f, -0.44455f, -0.9576f, 0.7864285f},
    {1.402f, 2.289f, 0.0f, -1.4003187f},
};

int32_t twist(GIMG<float>* const planes[3], const float (&withOffsets)[3][4], unsigned char flag) {
  const prim::RoiSize roi = commonRegion(planes);
  // A null pointer or an empty shared region returns 1 with no plane or status touched.
  if (isEmpty(roi)) return 1;
  float m[3][4];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = (j == 3 && flag != 0) ? 0.0f : withOffsets[i][j];
  float* const p[3] = {planes[0]->roi, planes[1]->roi, planes[2]->roi};
  const int32_t steps[3] = {planes[0]->stride, planes[1]->stride, planes[2]->stride};
  const prim::Status s = prim::colorTwist_32f_P3R(p, steps, roi, m);
  // All three planes get the primitive's one status, and the return stays 1 whatever that status
  // is.
  for (int c = 0; c < 3; ++c) planes[c]->status = s;
  return 1;
}

}  // namespace

int32_t colorTwistFwd_32f(GIMG<float>* const planes[3], unsigned char flag) { return twist(planes, kForward, flag); }
int32_t colorTwistInv_32f(GIMG<float>* const planes[3], unsigned char flag) { return twist(planes, kInverse, flag); }
