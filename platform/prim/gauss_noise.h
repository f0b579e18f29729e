// Seeded Gaussian noise added to the samples of an interleaved image (the
// conventions of prim.h hold).
//
// Every pixel of the region receives noise on the channels
// firstChannel .. firstChannel + channelCount - 1 of its `channels`
// interleaved samples; the other channels are not touched. Samples are
// visited row by row, pixel by pixel, channel by channel, and each takes the
// next value of one generator: the result is a function of the seed, the
// region and the samples only (the same seed always gives the same noise).
// The noise value is mean + stdDev * N(0, 1); the sum sample + noise is
// rounded to nearest (halves to even) and saturated to the element type.
// *seed is advanced, so that consecutive calls continue the sequence.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

Status addRandGauss_8u(uint8_t* srcDst, int32_t step, RoiSize roi, int channels, int firstChannel, int channelCount,
                       float mean, float stdDev, uint32_t* seed);
Status addRandGauss_16s(int16_t* srcDst, int32_t step, RoiSize roi, int channels, int firstChannel, int channelCount,
                        float mean, float stdDev, uint32_t* seed);

}  // namespace prim
