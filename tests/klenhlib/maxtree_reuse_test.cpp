// Reuse of the area filters' blocks: parked inside a scope, handed to the
// next request they fit, all released when the last scope closes.
#include <gtest/gtest.h>

#include "klenhlib/maxtree_reuse.h"
#include "platform/prim/alloc.h"

namespace {

using maxtree::BlockReuse;
using maxtree::giveBack;
using maxtree::takeBlock;

TEST(MaxTreeReuse, OutsideAScopeBlocksGoBackAtOnce) {
  const long live = prim::fault::liveHeapBlocks();
  const maxtree::ReusableBlock a = takeBlock(1000);
  ASSERT_NE(a.data, nullptr);
  EXPECT_EQ(a.bytes, 1000u);
  EXPECT_EQ(prim::fault::liveHeapBlocks(), live + 1);
  giveBack(a);
  EXPECT_EQ(prim::fault::liveHeapBlocks(), live);
  EXPECT_EQ(takeBlock(0).data, nullptr);
}

TEST(MaxTreeReuse, ParkedBlocksServeRequestsTheyFit) {
  const long live = prim::fault::liveHeapBlocks();
  {
    const BlockReuse outer;
    const maxtree::ReusableBlock big = takeBlock(4000), small = takeBlock(1500);
    giveBack(big);
    giveBack(small);
    EXPECT_EQ(prim::fault::liveHeapBlocks(), live + 2);  // parked, not released
    // The smallest parked block that holds the request, and never one of
    // more than twice the request.
    const maxtree::ReusableBlock a = takeBlock(1200);
    EXPECT_EQ(a.data, small.data);
    EXPECT_EQ(a.bytes, 1500u);
    const maxtree::ReusableBlock b = takeBlock(1900);
    EXPECT_NE(b.data, big.data);
    const maxtree::ReusableBlock c = takeBlock(3000);
    EXPECT_EQ(c.data, big.data);
    {
      const BlockReuse inner;  // closing it leaves the outer scope's blocks parked
      giveBack(a);
      giveBack(b);
    }
    EXPECT_EQ(prim::fault::liveHeapBlocks(), live + 3);
    giveBack(c);
  }
  EXPECT_EQ(prim::fault::liveHeapBlocks(), live);
}

TEST(MaxTreeReuse, NoMemoryGivesNull) {
  const BlockReuse scope;
  prim::fault::failHeapAllocations(1, -1);
  EXPECT_EQ(takeBlock(100).data, nullptr);
  prim::fault::reset();
}

}  // namespace
