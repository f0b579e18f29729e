/*
 * Checks the separable float filters filterColumn_32f and filterRow_32f against a direct sum over
 * taps, for several kernel sizes and every anchor. A padded source lets taps reach outside the
 * region. Results must match exactly, and destination columns beyond the region must stay
 * untouched. Invalid sizes, anchors, regions, kernels and steps are refused without writing.
 */
#include "platform/prim/filter_sep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A padded source: the region of w x h starts `pad` rows and columns in.
struct Padded {
  // The stride adds 3 floats beyond the right padding, so rows are not tightly packed.
  Padded(int w, int h, int pad) : w(w), h(h), pad(pad), stride(w + 2 * pad + 3), v((h + 2 * pad) * stride) {
    // (i*37) % 23 runs from 0 to 22, so the samples are multiples of 0.125 from -1 to 1.75.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 37) % 23) * 0.125f - 1.0f;
  }
  // Coordinates are relative to the region, so x and y may range from -pad to w + pad - 1. With
  // pad 5, every anchor offset of the kernels below stays inside the buffer.
  float at(int x, int y) const { return v[(y + pad) * stride + (x + pad)]; }
  const float* origin() const { return &v[pad * stride + pad]; }
  int w, h, pad, stride;
  std::vector<float> v;
};

// Tap i weighs the sample at offset i - anchor; the sum runs over i in order.
TEST(PrimFilterSep, ColumnAndRowFollowTheirDefinition) {
  const std::vector<std::vector<float>> kernels = {{1.0f}, {0.25f, 0.75f}, {0.1f, 0.2f, 0.3f, 0.4f}, {1, -2, 3, -4, 5}};
  for (const auto& k : kernels)
    for (int anchor = 0; anchor < static_cast<int>(k.size()); ++anchor) {
      const int size = static_cast<int>(k.size());
      Padded src(7, 5, 5);
      // Destination rows are 9 floats wide for a 7-wide region, so columns 7 and 8 are padding
      // that must keep -7.
      std::vector<float> col(5 * 9, -7.0f), row(5 * 9, -7.0f);
      ASSERT_EQ(prim::filterColumn_32f(src.origin(), src.stride * 4, col.data(), 9 * 4, {7, 5}, k.data(), size, anchor),
                prim::kOk);
      ASSERT_EQ(prim::filterRow_32f(src.origin(), src.stride * 4, row.data(), 9 * 4, {7, 5}, k.data(), size, anchor),
                prim::kOk);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
          if (x >= 7) {
            EXPECT_EQ(col[y * 9 + x], -7.0f);
            EXPECT_EQ(row[y * 9 + x], -7.0f);
            continue;
          }
          float c = 0, r = 0;
          for (int i = 0; i < size; ++i) {
            // The first tap starts the sum and later taps add in order. The filters must reproduce
            // this exact float result, not just a near one.
            c = (i == 0) ? k[0] * src.at(x, y - anchor) : c + k[i] * src.at(x, y - anchor + i);
            r = (i == 0) ? k[0] * src.at(x - anchor, y) : r + k[i] * src.at(x - anchor + i, y);
          }
          EXPECT_EQ(col[y * 9 + x], c) << "size " << size << " anchor " << anchor << " at " << x << "," << y;
          EXPECT_EQ(row[y * 9 + x], r) << "size " << size << " anchor " << anchor << " at " << x << "," << y;
        }
    }
}

TEST(PrimFilterSep, RefusesBadArguments) {
  Padded src(4, 4, 2);
  std::vector<float> dst(16, 3.0f);
  const float k[3] = {1, 1, 1};
  const int32_t step = src.stride * 4;
  struct Case {
    int32_t size, anchor;
    prim::RoiSize roi;
    prim::Status want;
  } cases[] = {{0, 0, {4, 4}, prim::kBadArgErr},  {3, 3, {4, 4}, prim::kBadArgErr},
               {3, -1, {4, 4}, prim::kBadArgErr}, {prim::kMaxFilterTaps + 1, 0, {4, 4}, prim::kBadArgErr},
               {3, 1, {0, 4}, prim::kSizeErr},    {3, 1, {4, -1}, prim::kSizeErr}};
  for (const Case& t : cases) {
    EXPECT_EQ(prim::filterColumn_32f(src.origin(), step, dst.data(), 16, t.roi, k, t.size, t.anchor), t.want);
    EXPECT_EQ(prim::filterRow_32f(src.origin(), step, dst.data(), 16, t.roi, k, t.size, t.anchor), t.want);
  }
  EXPECT_EQ(prim::filterRow_32f(src.origin(), step, dst.data(), 16, {4, 4}, nullptr, 3, 1), prim::kNullPtrErr);
  EXPECT_EQ(prim::filterColumn_32f(src.origin(), step, dst.data(), 0, {4, 4}, k, 3, 1), prim::kStepErr);
  // dst still holds only 3, so none of the refused calls wrote anything.
  for (float v : dst) EXPECT_EQ(v, 3.0f);
}

}  // namespace
