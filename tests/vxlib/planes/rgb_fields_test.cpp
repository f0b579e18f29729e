#include "planes/rgb_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rows of 3 x width samples; sample s of row r holds 100 r + s.
template <class T>
std::vector<T> rows(int width, int n, int base) {
  std::vector<T> v(size_t(3) * width * n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = T(base + 100 * (i / (3 * width)) + i % (3 * width));
  return v;
}

template <class T>
void checkFields(void (*write)(int32_t, T*, int32_t, int32_t, const T*),
                 void (*read)(int32_t, const T*, int32_t, int32_t, T*)) {
  const int w = 2;
  for (int parity : {0, 1})
    for (int height : {4, 5, 1}) {
      SCOPED_TRACE(testing::Message() << "parity " << parity << " height " << height);
      const int n = height / 2, row = 3 * w;
      // Read: field row i = frame row parity + 2 i; past the field untouched.
      const std::vector<T> frame = rows<T>(w, height, 0);
      std::vector<T> field(size_t(row) * (n + 1), T(-1));
      read(parity, frame.data(), w, height, field.data());
      for (int i = 0; i < n + 1; ++i)
        for (int s = 0; s < row; ++s)
          EXPECT_EQ(field[i * row + s], i < n ? frame[(parity + 2 * i) * row + s] : T(-1)) << i << " " << s;
      // Write: frame row parity + 2 i = field row i; the other rows keep theirs.
      std::vector<T> target = rows<T>(w, height, 1);
      const std::vector<T> src = rows<T>(w, n, 50), before = target;
      write(parity, target.data(), w, height, src.data());
      for (int r = 0; r < height; ++r)
        for (int s = 0; s < row; ++s) {
          const bool field_row = (r - parity) % 2 == 0 && r >= parity && (r - parity) / 2 < n;
          EXPECT_EQ(target[r * row + s], field_row ? src[((r - parity) / 2) * row + s] : before[r * row + s]) << r;
        }
    }
  // A parity other than 0 or 1, null buffers and empty sizes do nothing.
  std::vector<T> frame = rows<T>(w, 4, 0), field = rows<T>(w, 2, 7);
  const auto f0 = frame, d0 = field;
  write(2, frame.data(), w, 4, field.data());
  write(-1, frame.data(), w, 4, field.data());
  read(2, frame.data(), w, 4, field.data());
  write(0, frame.data(), 0, 4, field.data());
  write(0, frame.data(), w, -4, field.data());
  write(0, nullptr, w, 4, field.data());
  read(0, frame.data(), w, 4, nullptr);
  EXPECT_EQ(frame, f0);
  EXPECT_EQ(field, d0);
}

TEST(RgbFields, EightBit) { checkFields<uint8_t>(vx::writeFieldRGB_8u, vx::readFieldRGB_8u); }
TEST(RgbFields, SixteenBit) { checkFields<int16_t>(vx::writeFieldRGB_16s, vx::readFieldRGB_16s); }

TEST(RgbFields, OddParityOfFiveRowsReadsRowsOneAndThree) {
  const std::vector<uint8_t> frame = rows<uint8_t>(1, 5, 0);
  std::vector<uint8_t> field(6, 0);
  vx::readFieldRGB_8u(1, frame.data(), 1, 5, field.data());
  EXPECT_EQ(field, (std::vector<uint8_t>{100, 101, 102, 44, 45, 46}));  // 300 + s, as bytes
}

}  // namespace
