// The frame engine's handle interface: plain functions on opaque handles,
// internal to the engine library (nothing exports them). Per pipeline kind
// Init, Param, Proc and ClearCache; klObjFree, ObjIsValid and ObjGetId serve
// all kinds.
//
// Failures: no exception leaves these functions. Init answers null when the
// type is not 1 or 2, the size is negative or too large, or building runs out
// of memory (whatever was built is released). Proc answers RezOutOfMemory
// (or RezInternalFailure for any other exception) when a computation is cut
// short; the frames whose evaluation it interrupted are empty again and the
// caller's picture is not written. A null handle is refused like a handle of
// another kind. Calls on one handle must not overlap.
//
// Sizes: every size from 1 x 1 up is built and computed, by all three
// pipelines and both sample types. Where a picture is too small for the
// de-interlacing blocks (a side under 4) the rows and columns they do not
// reach are the centre frame's own, so a still picture comes back as it was.
//
// Settings out of range are clamped, not refused (Param still answers only 0
// or RezBadHandle), and the clamped value is what is stored and compared:
// slots and diSlots to 1 .. 6 (the cores' candidate lists hold 2 x slots,
// at most 12), noise to 0 .. 255, sharpen to 0 .. 50 (at a gain of 150 the
// sharpener already lifts the rounding of a flat area to 2 levels, and near
// the float limit its arithmetic overflows into NaN), noiseFloor to
// 0 .. 1000 (a negative prior weight breaks the blend, a huge one overflows
// it). A NaN in sharpen or noiseFloor takes the low end. The other floats
// are stored as given: at any value, NaN and infinity included, they
// saturate the computation they feed: a two-times balance from 0.95 up or
// from 0.05 down runs one candidate pass, a NaN balance neither, and the
// blend takes only the slots of a pass that ran, so a still picture stays
// still at any strength, at both sample types.
#pragma once

#include <cstdint>

#include "graph/pipeline_params.h"
#include "graph/source_frame.h"

namespace vx {

enum ObjId : int32_t {
  ObjIdRezDI_8u = 63857,
  ObjIdRezDI_16s = 63858,
  ObjIdRez2X_8u = 63957,
  ObjIdRez2X_16s = 63958,
  ObjIdRezDI2X_8u = 64057,
  ObjIdRezDI2X_16s = 64058,
};

struct ObjHandle {
  int32_t id = 0;
  void* pipeline = nullptr;  // the pipeline record of the id's kind and sample type
};

// type 1: unsigned char samples; 2: short samples (0..32767).
ObjHandle* klRez2XInit(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                       int32_t tolerance, int32_t width, int32_t height, int32_t type);
ObjHandle* klRezDI2XInit(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                         int32_t tolerance, int32_t width, int32_t height, int32_t type);
ObjHandle* klRezDIInit(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                       int32_t tolerance, int32_t width, int32_t height, int32_t type);

// 0, or RezBadHandle (nothing changed).
int32_t klRez2XParam(ObjHandle* handle, int32_t period, float strength, float phase00Strength, float balance,
                     float matchBoost, float sharpen, int32_t slots, int32_t chromaMedian, int32_t chromaTemporal,
                     int32_t noise);
int32_t klRezDI2XParam(ObjHandle* handle, int32_t period, int32_t fieldOrder, int32_t diSlots, float diStrength,
                       float noiseFloor, float diBalance, float strength, float phase00Strength, float balance,
                       float matchBoost, float sharpen, int32_t slots, int32_t chromaMedian, int32_t chromaTemporal,
                       int32_t noise);
int32_t klRezDIParam(ObjHandle* handle, int32_t fieldOrder, int32_t slots, float strength, float noiseFloor,
                     float balance, int32_t period);

// Evaluates the output frame at `time` and writes it (resampled when
// width x height is not the output size) into the caller's ARGB picture.
// 0, a RezStatus, or the progress callback's non-zero answer; the picture
// is written only on 0.
int32_t klRez2XProc(ObjHandle* handle, void* user, int32_t time, void* argb, int32_t stride, int32_t width,
                    int32_t height);
int32_t klRezDI2XProc(ObjHandle* handle, void* user, int32_t time, void* argb, int32_t stride, int32_t width,
                      int32_t height);
int32_t klRezDIProc(ObjHandle* handle, void* user, int32_t time, void* argb, int32_t stride, int32_t width,
                    int32_t height);

void klRez2XClearCache(ObjHandle* handle);
void klRezDI2XClearCache(ObjHandle* handle);
void klRezDIClearCache(ObjHandle* handle);

// 1 when the handle and its pipeline were released, else 0.
int32_t klObjFree(ObjHandle* handle);
int32_t ObjIsValid(ObjHandle* handle, int32_t id);
int32_t ObjGetId(ObjHandle* handle);

}  // namespace vx
