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
#include "plugin/core/filter_params.h"
#include "vxdll/include/klidravel20.h"

namespace kltest {

inline void* referenceAlloc(int32_t size, void*) { return size > 0 ? std::malloc(size_t(size)) : nullptr; }
inline void referenceFree(void* p, void*) { std::free(p); }

// One engine call on packed rows: `in` is copied to the result first, as
// the plug-in copies its input rows, and the parameters are computed for a
// filter rectangle whose larger side is maxdim. The engine library is loaded
// for the call and freed again (through the module layer, which keeps the
// OpenMP runtime loaded, as the plug-in does), so the caller's checks of
// what is loaded stay valid.
inline std::vector<uint8_t> referenceCall(const std::vector<uint8_t>& in, int32_t w, int32_t h, int depth,
                                          int32_t scale, const plugin::FilterParams& params, int32_t maxdim) {
  std::string why;
  void* lib = win::loadLibraryFrom(KL_TEST_BIN_DIR, "klidravel20.dll", &why);
  if (!lib) throw std::runtime_error("cannot load the engine: " + why);
  auto entry = reinterpret_cast<klDravelRGB2Proc>(win::getProcAddress(lib, "klDravelRGB2"));
  if (!entry) throw std::runtime_error("engine without klDravelRGB2");
  const int32_t rowBytes = w * 3 * (depth == 16 ? 2 : 1);
  std::vector<uint8_t> out = in;
  const plugin::EngineParams e = plugin::computeEngineParams(params, maxdim);
  klImageDesc d{depth == 16 ? KL_RGB16 : KL_RGB8, in.data(), rowBytes, out.data(), rowBytes, w, h, scale,
                &referenceAlloc, &referenceFree, nullptr, nullptr};
  int rc = klCallDravelRGB2(entry, &d, &e);
  win::freeLibrary(lib);
  if (rc != KL_DONE) throw std::runtime_error("engine returned " + std::to_string(rc));
  return out;
}

// The pixels of `rect` sampled every `step` pixels, packed.
inline std::vector<uint8_t> packedRect(const host::HostImage& image, const host::Rect16& rect, int32_t step = 1) {
  const size_t bps = image.bytesPerSample();
  std::vector<uint8_t> out;
  for (int32_t y = rect.top; y < rect.bottom; ++y)
    for (int32_t x = rect.left; x < rect.right; ++x) {
      const uint8_t* p = &image.data[size_t(y * step) * image.rowBytes() + size_t(x * step) * image.pixelBytes()];
      out.insert(out.end(), p, p + 3 * bps);
    }
  return out;
}

// The image with `rect` filtered as the final run filters its filter rectangle.
inline host::HostImage referenceRun(const host::HostImage& image, const host::Rect16& rect,
                                    const plugin::FilterParams& params) {
  const int32_t w = host::rectWidth(rect), h = host::rectHeight(rect);
  const size_t bps = image.bytesPerSample();
  std::vector<uint8_t> out = referenceCall(packedRect(image, rect), w, h, image.depth, 1, params, std::max(w, h));
  host::HostImage result = image;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(&result.data[size_t(rect.top + y) * image.rowBytes() + size_t(rect.left + x) * image.pixelBytes()],
                  &out[(size_t(y) * size_t(w) + size_t(x)) * 3 * bps], 3 * bps);
  return result;
}

}  // namespace kltest
