#include "klenhlib/img.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <memory>

#include "platform/prim/alloc.h"
#include "tests/engine_common/leak_checked.h"

namespace {

using ImgTest = kltest::LeakChecked;

template <class T>
uint64_t guardBits(const T* p) {
  uint64_t b = 0;
  std::memcpy(&b, p, sizeof(T));
  return b;
}

TEST_F(ImgTest, ConstructionLaysOutRowsAndGuard) {
  GIMG<float> one(1, 1);
  EXPECT_EQ(one.roi, one.data);
  EXPECT_TRUE(one.fromImageAllocator);
  EXPECT_EQ(one.stride, 32);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(guardBits(one.row(1)), 0x6D676EFFu);

  GIMG<unsigned short> u(3, 2);
  GIMG<short> s(3, 2);
  EXPECT_EQ(guardBits(u.row(2) + 2), 0x6D6Fu);
  EXPECT_EQ(guardBits(s.row(2) + 2), 0x6D6Eu);
  GIMG<unsigned char> c(5, 1);
  EXPECT_EQ(guardBits(c.row(1) + 4), 0x6Du);
}

TEST_F(ImgTest, ShiftAndResetRegion) {
  GIMG<float> img(10, 8);
  img.shiftROI(1, 1);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(img.roi), reinterpret_cast<unsigned char*>(img.data) + 4 + img.stride);
  EXPECT_EQ(img.roiWidth, 9);
  EXPECT_EQ(img.roiHeight, 7);
  img.shiftROI(1, 1);
  EXPECT_EQ(img.roiWidth, 8);
  EXPECT_EQ(img.roiHeight, 6);
  img.resetROI();
  EXPECT_EQ(img.roi, img.data);
  EXPECT_EQ(img.roiWidth, 10);
  EXPECT_EQ(img.roiHeight, 8);

  IMG3<float> rgb(4, 4);
  rgb.shiftROI(1, 0);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(rgb.roi) - reinterpret_cast<unsigned char*>(rgb.data), 12);
}

TEST_F(ImgTest, RegionCannotBeShiftedOutsideTheImage) {
  GIMG<unsigned char> img(4, 3);
  img.shiftROI(10, 10);
  EXPECT_EQ(img.roiWidth, 0);
  EXPECT_EQ(img.roiHeight, 0);
  EXPECT_EQ(img.roi, img.pixel(4, 3));
  img.shiftROI(-20, -20);  // back to the origin, not before it
  EXPECT_EQ(img.roi, img.data);
  EXPECT_EQ(img.roiWidth, 4);
  EXPECT_EQ(img.roiHeight, 3);
}

TEST_F(ImgTest, WriteIntoGuardRowIsReportedWithoutThrowing) {
  {
    GIMG<float> img(6, 4);
    img.row(4)[5] = 0.f;  // one element past the last row
  }
  EXPECT_EQ(kl::takePending(), kl::KLE_GUARD_DAMAGED);
  {
    GIMG<unsigned char> img(6, 4);
    img.row(4)[6] = 0;  // beyond the guard's `width` elements: not detected
  }
  EXPECT_EQ(kl::takePending(), 0);
}

TEST_F(ImgTest, ThreeChannelImagesVerifyWidthElementsOnly) {
  {
    IMG3<float> img(5, 2);
    float* g = img.row(2);
    g[5] = 1.f;  // element 5 is beyond the first 5 guard elements
  }
  EXPECT_EQ(kl::takePending(), 0);
  {
    IMG3<float> img(5, 2);
    img.row(2)[4] = 1.f;
  }
  EXPECT_EQ(kl::takePending(), kl::KLE_GUARD_DAMAGED);
}

TEST_F(ImgTest, HeapFallbackStride) {
  struct Row { int width; int32_t stride; };
  // 8-bit one-channel: primary stride rounded to 32, then + 16.
  for (Row r : {Row{100, 144}, Row{1, 48}, Row{32, 48}, Row{33, 80}, Row{0, 16}}) {
    prim::fault::failImageAllocations(1, 1);
    GIMG<unsigned char> img(r.width, 50);
    EXPECT_FALSE(img.fromImageAllocator) << r.width;
    EXPECT_EQ(img.stride, r.stride) << r.width;
    std::memset(img.data, 1, static_cast<size_t>(img.stride) * 50);  // whole image area is writable
  }
  EXPECT_EQ(kl::takePending(), 0);
}

TEST_F(ImgTest, BothAllocatorsFailingChooseTheCode) {
  struct Row { int w, h, code; };
  for (Row r : {Row{3001, 10, 112}, Row{3000, 3001, 113}, Row{3000, 3000, 102}, Row{3001, 3001, 112}}) {
    prim::fault::failImageAllocations(1, 1);
    prim::fault::failHeapAllocations(1, 1);
    try {
      GIMG<unsigned char> img(r.w, r.h);
      ADD_FAILURE() << "construction should fail";
    } catch (const kl::klEngineError& e) {
      EXPECT_EQ(e.code, r.code) << r.w << "x" << r.h;
    }
  }
}

TEST_F(ImgTest, DegenerateAndHugeSizes) {
  { GIMG<float> zeroW(0, 5); EXPECT_EQ(zeroW.width, 0); }
  { GIMG<float> zeroH(7, 0); EXPECT_NE(zeroH.data, nullptr); }
  EXPECT_THROW(GIMG<float>(-1, 5), kl::klEngineError);
  EXPECT_THROW(GIMG<float>(5, -3), kl::klEngineError);
  // Row bytes beyond 32 bits: refused with the width code, never truncated.
  try {
    IMG3<float> huge(400000000, 2);
    ADD_FAILURE();
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_IMAGE_WIDTH);
  }
}

// A damaged guard found while another failure unwinds must not replace it,
// and must not end the process.
TEST_F(ImgTest, DamagedGuardDuringUnwindKeepsTheFirstFailure) {
  try {
    GIMG<float> img(4, 4);
    img.row(4)[0] = 0.f;
    kl::raise(kl::KLE_AREA_FILTER);
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_AREA_FILTER);
  }
  EXPECT_EQ(kl::takePending(), 0);
}

TEST_F(ImgTest, DamagedGuardInsideParallelRegionKeepsTheFirstFailure) {
  kl::ParallelFailure failure;
#pragma omp parallel for num_threads(4) schedule(static)
  for (int i = 0; i < 8; ++i) {
    failure.run(i, [&] {
      auto img = std::make_unique<GIMG<float>>(8, 2);
      img->row(2)[3] = 0.f;
      if (i == 3) kl::raise(kl::KLE_KERNEL_ALLOC);  // guard damage during unwinding is dropped
      if (i == 5) img.reset();                      // guard damage with nothing in flight is parked
    });
  }
  // Iterations 0, 1, 2 park a guard report at scope end; the lowest index wins.
  try {
    failure.rethrow();
    ADD_FAILURE();
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_GUARD_DAMAGED);
  }

  kl::ParallelFailure onlyThrow;
#pragma omp parallel for num_threads(4) schedule(static)
  for (int i = 0; i < 8; ++i) {
    onlyThrow.run(i, [&] {
      GIMG<float> img(8, 2);
      img.row(2)[0] = 0.f;
      if (i >= 2) kl::raise(kl::KLE_KERNEL_ALLOC + i);
      img.row(2)[0] = img.row(2)[1];  // repaired: no report from the others
    });
  }
  try {
    onlyThrow.rethrow();
    ADD_FAILURE();
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_KERNEL_ALLOC + 2);
  }
}

}  // namespace
