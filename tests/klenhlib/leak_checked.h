// Test fixture shared by the engine's suites: fault switches off, and every
// image and heap block released and no guard report parked when a test ends.
#pragma once

#include <gtest/gtest.h>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"

namespace ref {

struct LeakChecked : ::testing::Test {
  void SetUp() override {
    prim::fault::reset();
    kl::takePending();
    images0 = prim::fault::liveImageBlocks();
    heap0 = prim::fault::liveHeapBlocks();
  }
  void TearDown() override {
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveImageBlocks(), images0) << "image blocks leaked";
    EXPECT_EQ(prim::fault::liveHeapBlocks(), heap0) << "heap blocks leaked";
    EXPECT_EQ(kl::takePending(), 0) << "a guard report was left parked";
  }
  long images0 = 0, heap0 = 0;
};

}  // namespace ref
