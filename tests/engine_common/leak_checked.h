// The test fixture of the engine's suites (klenhlib, vxlib, vxdll): fault
// switches off, fresh blocks filled with a pattern, and when a test ends
// every image and heap block released, no fault switch left armed and no
// guard report parked. The pattern is not 0, so a result that reads
// unwritten samples does not pass by the luck of zeroed pages.
#pragma once

#include <gtest/gtest.h>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"

namespace kltest {

constexpr int kFreshFill = 0xA7;

struct LeakChecked : ::testing::Test {
  void SetUp() override {
    prim::fault::reset();
    prim::fault::fillFreshBlocks(kFreshFill);
    kl::takePending();
    images0 = prim::fault::liveImageBlocks();
    heap0 = prim::fault::liveHeapBlocks();
  }
  void TearDown() override {
    prim::fault::reset();
    prim::fault::fillFreshBlocks(-1);
    EXPECT_EQ(prim::fault::liveImageBlocks(), images0) << "image blocks leaked";
    EXPECT_EQ(prim::fault::liveHeapBlocks(), heap0) << "heap blocks leaked";
    EXPECT_EQ(kl::takePending(), 0) << "a guard report was left parked";
  }
  long images0 = 0, heap0 = 0;
};

}  // namespace kltest
