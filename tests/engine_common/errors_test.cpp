/*
 * The first report parked with reportDeferred is the one raisePending throws, and only once; a
 * report made from a destructor while another exception unwinds is dropped; ParallelFailure
 * rethrows the failure of the lowest index, whatever order the runs came in.
 */
#include "engine_common/errors/klerror.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Errors, FirstParkedReportWinsAndIsRaisedOnce) {
  // Clears whatever earlier tests left parked, so the test starts from nothing.
  kl::takePending();
  kl::reportDeferred(kl::KLE_GUARD_DAMAGED);
  kl::reportDeferred(kl::KLE_BAND_GUARD);
  try {
    kl::raisePending();
    ADD_FAILURE();
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_GUARD_DAMAGED);
  }
  // The first raisePending emptied the slot, so this one finds nothing to throw.
  EXPECT_NO_THROW(kl::raisePending());
}

TEST(Errors, ReportDuringUnwindingIsDropped) {
  struct Reporter {
    ~Reporter() { kl::reportDeferred(kl::KLE_GUARD_DAMAGED); }
  };
  kl::takePending();
  try {
    Reporter r;
    throw std::runtime_error("first");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(kl::takePending(), 0);
}

TEST(Errors, ParallelFailureKeepsLowestIndexWhateverTheOrder) {
  kl::ParallelFailure f;
  f.run(7, [] { kl::raise(7); });
  f.run(2, [] { throw std::runtime_error("two"); });
  f.run(5, [] { kl::raise(5); });
  f.run(1, [] {});
  EXPECT_TRUE(f.failed());
  // Index 1 succeeded, so index 2's runtime_error is the lowest failure and wins over the
  // klEngineErrors of 5 and 7; the second rethrow finds it already spent.
  EXPECT_THROW(f.rethrow(), std::runtime_error);
  EXPECT_NO_THROW(f.rethrow());
}

}  // namespace
