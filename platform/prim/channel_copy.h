// Channel copies between an interleaved image of any channel count and a
// one-channel image (copy.h has the three-channel pair the block processor
// uses). The conventions of prim.h hold.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// dst(x, y) = channel `channel` of the `channels`-channel src(x, y).
template <class T>
Status copyChannel_CnC1(const T* src, int32_t srcStep, int channels, int channel, T* dst, int32_t dstStep,
                        RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (channels <= 0 || channel < 0 || channel >= channels) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* s = rowPtr(src, srcStep, y) + channel;
    T* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = s[static_cast<std::ptrdiff_t>(channels) * x];
  }
  return kOk;
}

// Channel `channel` of the `channels`-channel dst(x, y) = src(x, y); the other
// channels of dst are left alone.
template <class T>
Status copyChannel_C1Cn(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int channels, int channel,
                        RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (channels <= 0 || channel < 0 || channel >= channels) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* s = rowPtr(src, srcStep, y);
    T* d = rowPtr(dst, dstStep, y) + channel;
    for (int32_t x = 0; x < roi.width; ++x) d[static_cast<std::ptrdiff_t>(channels) * x] = s[x];
  }
  return kOk;
}

}  // namespace prim
