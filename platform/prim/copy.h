// Set, copy and channel copies on regions of interest.
#pragma once

#include <cstring>

#include "platform/prim/prim.h"

namespace prim {

// dst(x, y) = value for every pixel of the region (one channel).
template <class T>
Status set_C1(T value, T* dst, int32_t dstStep, RoiSize roi) {
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    T* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = value;
  }
  return kOk;
}

// Copies a region of `channels` interleaved channels.
template <class T>
Status copy(const T* src, int32_t srcStep, T* dst, int32_t dstStep, RoiSize roi, int channels = 1) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (channels <= 0) return kBadArgErr;
  const std::size_t rowBytes = sizeof(T) * static_cast<std::size_t>(roi.width) * channels;
  for (int32_t y = 0; y < roi.height; ++y)
    std::memmove(rowPtr(dst, dstStep, y), rowPtr(src, srcStep, y), rowBytes);
  return kOk;
}

// dst(x, y) = channel `channel` of the three-channel src(x, y).
template <class T>
Status copyChannel_C3C1(const T* src, int32_t srcStep, int channel, T* dst, int32_t dstStep, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (channel < 0 || channel > 2) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* s = rowPtr(src, srcStep, y) + channel;
    T* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = s[3 * x];
  }
  return kOk;
}

// Channel `channel` of the three-channel dst(x, y) = src(x, y).
template <class T>
Status copyChannel_C1C3(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int channel, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (channel < 0 || channel > 2) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* s = rowPtr(src, srcStep, y);
    T* d = rowPtr(dst, dstStep, y) + channel;
    for (int32_t x = 0; x < roi.width; ++x) d[3 * x] = s[x];
  }
  return kOk;
}

}  // namespace prim
