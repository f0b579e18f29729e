// How an exported entry turns failures into its result: a klEngineError e
// gives e - 1000, anything else KL_ERR_UNKNOWN, and nothing thrown passes.
// A guard report parked on this thread before the call is not the call's, and
// one left behind by a failure is dropped with it.
#pragma once

#include "engine_common/errors/klerror.h"
#include "vxdll/include/klidravel20.h"

namespace kl {

template <class Run>
klResult resultOf(Run&& run) noexcept {
  try {
    takePending();
    const klResult r = run();
    raisePending();
    return r;
  } catch (const klEngineError& e) {
    takePending();
    return e.code - 1000;
  } catch (...) {
    takePending();
    return KL_ERR_UNKNOWN;
  }
}

}  // namespace kl
