// The engine called directly, as the plug-in calls it for the final run:
// the rectangle's input rows copied to the output, then klDravelRGB2 with
// the parameters computed from the block. Tests compare plug-in and host
// runs against it instead of against fixed pixels.
#pragma once

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/host/filter_host.h"
#include "platform/win/module.h"
#include "plugin/filter_params.h"
#include "vxdll/include/klidravel20.h"

namespace kltest {

inline void* referenceAlloc(int32_t size, void*) { return size > 0 ? std::malloc(size_t(size)) : nullptr; }
inline void referenceFree(void* p, void*) { std::free(p); }

// The image with `rect` filtered. The engine library is loaded for the call
// and freed again, so the caller's checks of what is loaded stay valid.
inline host::HostImage referenceRun(const host::HostImage& image, const host::Rect16& rect,
                                    const plugin::FilterParams& params) {
  // Through the module layer, which keeps the OpenMP runtime loaded after
  // the engine is freed, as the plug-in does.
  std::string why;
  void* lib = win::loadLibraryFrom(KL_TEST_BIN_DIR, "klidravel20.dll", &why);
  if (!lib) throw std::runtime_error("cannot load the engine: " + why);
  auto entry = reinterpret_cast<klDravelRGB2Proc>(win::getProcAddress(lib, "klDravelRGB2"));
  if (!entry) throw std::runtime_error("engine without klDravelRGB2");
  const int32_t w = host::rectWidth(rect), h = host::rectHeight(rect);
  const size_t bps = image.bytesPerSample(), rowBytes = size_t(w) * 3 * bps;
  std::vector<uint8_t> in(rowBytes * size_t(h)), out(rowBytes * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(&in[size_t(y) * rowBytes + size_t(x) * 3 * bps],
                  &image.data[size_t(rect.top + y) * image.rowBytes() + size_t(rect.left + x) * image.pixelBytes()],
                  3 * bps);
  out = in;
  const plugin::EngineParams e = plugin::computeEngineParams(params, std::max(w, h));
  klImageDesc d{image.depth == 16 ? KL_RGB16 : KL_RGB8, in.data(), int32_t(rowBytes), out.data(), int32_t(rowBytes),
                w, h, 1, &referenceAlloc, &referenceFree, nullptr, nullptr};
  int rc = entry(&d, 0, e.colorSpace, e.featureBoost, e.baseArea, e.contrast, e.brightness, e.saturation,
                 e.inverseSaturationBoost, e.detailsStrength, e.inverseDetailsBoost, e.detailsArea, e.removeSmallArea,
                 e.removeWeakThreshold, e.edgeMode, e.edgeArea, e.edgeStrength, e.reduceWeakLevel, e.reduceSmallSize,
                 e.fattenWidth);
  win::freeLibrary(lib);
  if (rc != KL_DONE) throw std::runtime_error("engine returned " + std::to_string(rc));
  host::HostImage result = image;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(&result.data[size_t(rect.top + y) * image.rowBytes() + size_t(rect.left + x) * image.pixelBytes()],
                  &out[size_t(y) * rowBytes + size_t(x) * 3 * bps], 3 * bps);
  return result;
}

}  // namespace kltest
