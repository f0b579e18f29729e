// The candidate list for 8-bit three-plane blocks (luma and two chroma
// planes of a Plane3Buf). Candidates keep one error and one second error
// plane; every decision (the slot a candidate takes, the bound it violates,
// its weight) is made once per pixel from those errors or from plane 0 and
// applied to all three planes alike, so the colour of a candidate travels
// with its luma. `sum` is a float Plane3Buf, each `prediction` slot a
// Plane3Buf, `weightSum` a single plane. The operations, results and limits
// are those of the 8-bit CandidateList (candidate_list.h).
#pragma once

#include "candidates/candidate_list.h"

namespace vx {

using CandidateList3 = CandidateListN<uint8_t, 3>;

}  // namespace vx
