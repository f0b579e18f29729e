// Result codes of the frame engine. 0 is success; every other value names
// the failure. The codes 2048 .. 2063 are the engine's own; a computation
// stopped by its progress callback returns the callback's non-zero value
// instead.
//
// Five codes answer failures that would otherwise go unreported or crash:
// RezBadPicture (a picture that cannot be addressed would be written out of
// bounds), RezBadPeriod (the time rules divide by the period, and Init or a
// de-interlacing period of 1 halved can leave it at 0), RezBadGraph (an
// input list shorter than its dependency count would be read past its end),
// RezOutOfMemory and RezInternalFailure (the handle functions are plain
// functions: an exception must not cross them, so they answer with a code).
#pragma once

#include <cstdint>

namespace vx {

enum RezStatus : int32_t {
  RezOk = 0,
  RezFrameMissing = 2048,     // the source has no frame at the requested time
  RezSourceRefused = 2049,    // the source callback refused the request
  RezBadPicture = 2050,       // a caller's picture that cannot be addressed (null, rows too short, negative size)
  RezNotImplemented = 2051,   // a base-class computation was asked for
  RezNoSource = 2052,         // a source frame without a source callback
  RezBadPeriod = 2053,        // a dependency object whose period is 0 or less
  RezOutOfMemory = 2054,      // a plane or record could not be allocated (the handle functions' answer)
  RezTooFewPlanes = 2055,     // a plane the frame does not have, or a median mode other than 0 .. 3
  RezBadGraph = 2056,         // an input list shorter than its dependency object's count, or with a hole
  RezBadHandle = 2057,        // a handle of another kind, or one without pipeline
  RezSourceFailed = 2058,     // the source callback failed otherwise
  RezBadSourceFormat = 2059,  // the source reported a format other than 1 or 2
  RezBadInputCount = 2060,    // a two-times frame whose dependency count is not 7
  RezBadChromaMode = 2061,    // a two-times frame with a chroma mode other than 0, 1, 2
  RezBadDependCount = 2062,   // a de-interlaced frame whose dependency count is not 5
  RezInternalFailure = 2063,  // any other failure that reached a handle function
};

}  // namespace vx
