#include "platform/prim/gauss_noise.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace prim {
namespace {

// A small counter-based generator: splitmix64 over a 64-bit counter seeded
// from the 32-bit seed. Normal values come in pairs from the Box-Muller
// transform, computed in double.
class Gauss {
 public:
  explicit Gauss(uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) << 1)) {}

  double next() {
    if (havePending_) {
      havePending_ = false;
      return pending_;
    }
    // u1 in (0, 1], u2 in [0, 1): 53 random bits each.
    const double u1 = (static_cast<double>(bits() >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(bits() >> 11) * 0x1.0p-53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double a = 6.283185307179586 * u2;
    pending_ = r * std::sin(a);
    havePending_ = true;
    return r * std::cos(a);
  }
  // The seed a later call would continue with.
  uint32_t nextSeed() { return static_cast<uint32_t>(bits() >> 32); }

 private:
  uint64_t bits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  uint64_t state_;
  double pending_ = 0.0;
  bool havePending_ = false;
};

template <class T>
Status addNoise(T* srcDst, int32_t step, RoiSize roi, int channels, int firstChannel, int channelCount, float mean,
                float stdDev, uint32_t* seed) {
  if (Status s = checkImage(srcDst, step, roi)) return s;
  if (seed == nullptr) return kNullPtrErr;
  if (channels <= 0 || firstChannel < 0 || channelCount <= 0 || firstChannel + channelCount > channels)
    return kBadArgErr;
  if (!std::isfinite(mean) || !std::isfinite(stdDev)) return kBadArgErr;
  constexpr double lo = std::numeric_limits<T>::min();
  constexpr double hi = std::numeric_limits<T>::max();
  Gauss g(*seed);
  for (int32_t y = 0; y < roi.height; ++y) {
    T* row = rowPtr(srcDst, step, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      T* p = row + static_cast<std::ptrdiff_t>(x) * channels + firstChannel;
      for (int c = 0; c < channelCount; ++c) {
        // Rounded in double: a detour through float could move a value onto a
        // half and round it the other way.
        const double v = static_cast<double>(p[c]) + mean + stdDev * g.next();
        p[c] = v <= lo ? static_cast<T>(lo) : v >= hi ? static_cast<T>(hi) : static_cast<T>(std::nearbyint(v));
      }
    }
  }
  *seed = g.nextSeed();
  return kOk;
}

}  // namespace

Status addRandGauss_8u(uint8_t* srcDst, int32_t step, RoiSize roi, int channels, int firstChannel, int channelCount,
                       float mean, float stdDev, uint32_t* seed) {
  return addNoise(srcDst, step, roi, channels, firstChannel, channelCount, mean, stdDev, seed);
}
Status addRandGauss_16s(int16_t* srcDst, int32_t step, RoiSize roi, int channels, int firstChannel, int channelCount,
                        float mean, float stdDev, uint32_t* seed) {
  return addNoise(srcDst, step, roi, channels, firstChannel, channelCount, mean, stdDev, seed);
}

}  // namespace prim
