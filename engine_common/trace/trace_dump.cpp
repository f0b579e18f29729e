#include <cstdint>
#include <cstring>
#include <string>

#include "engine_common/errors/klerror.h"
#include "engine_common/trace/trace.h"
#include "engine_common/trace/trace_state.h"
#include "platform/prim/alloc.h"

namespace kl {
namespace {

using tracedetail::state;
using tracedetail::TraceFile;

// 16-bit samples use the host's range 0 .. 32768: the top bit means white.
inline uint8_t sampleToByte(const unsigned char* at) {
  uint16_t v;
  std::memcpy(&v, at, sizeof v);
  return v & 0x8000u ? 255 : static_cast<uint8_t>(v >> 7);
}

// Takes the next dump number and builds the file name; empty when dumps are off.
std::string nextDumpPath(const char* extension) {
  auto& s = state();
  if ((s.mask.load(std::memory_order_relaxed) & kTraceDumps) == 0) return {};
  std::lock_guard<std::mutex> hold(s.lock);
  std::string number = std::to_string(s.counter++);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return s.dir + "/img_" + number + extension;
}

struct RowBuffer {
  explicit RowBuffer(int64_t bytes) : data(static_cast<uint8_t*>(prim::heapMalloc(static_cast<std::size_t>(bytes)))) {}
  ~RowBuffer() { prim::heapFree(data); }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  uint8_t* data;
};

// Writes a P6 (channels 3) or P5 (channels 1) dump. readable tells whether the
// depth is one the raster can be read with; when it is not, only the header is
// written and the result is 0.
int32_t writeDump(const char* extension, const char* magic, int channels, const void* pixels, int32_t width,
                  int32_t height, int32_t rowBytes, int32_t pixelStep, bool swap, bool wide, bool readable) {
  const std::string path = nextDumpPath(extension);
  if (path.empty()) return 0;
  if (readable && (width < 0 || height < 0 || (pixels == nullptr && width > 0 && height > 0))) return 0;

  TraceFile file(path, TraceFile::Mode::Create);
  if (!file.isOpen()) return 0;
  const std::string header = std::string(magic) + "# Created by KL for debugging\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n255\n";
  file.write(header.data(), header.size());
  if (!readable) {
    file.finish();
    return 0;
  }

  const int64_t rowOut = static_cast<int64_t>(width) * channels;
  RowBuffer row(rowOut + 1000);
  if (!row.data) raise(KLE_DUMP_ALLOC);  // the file closes with its header only

  const int64_t sampleBytes = wide ? 2 : 1;
  const int64_t pixelBytes = static_cast<int64_t>(pixelStep) * sampleBytes;
  const auto* base = static_cast<const unsigned char*>(pixels);
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* line = base + static_cast<int64_t>(y) * rowBytes;
    uint8_t* out = row.data;
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char* px = line + x * pixelBytes;
      for (int c = 0; c < channels; ++c) {
        const int k = swap ? channels - 1 - c : c;
        const unsigned char* at = px + k * sampleBytes;
        *out++ = wide ? sampleToByte(at) : *at;
      }
    }
    if (!file.write(row.data, static_cast<std::size_t>(rowOut))) break;
  }
  return file.finish() ? 1 : 0;
}

}  // namespace

int32_t dumpPPM(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelStep,
                int32_t swap, int32_t depth) {
  return writeDump(".ppm", "P6\n", 3, pixels, width, height, rowBytes, pixelStep, swap != 0, depth == 2,
                   depth == 1 || depth == 2);
}

int32_t dumpPGM(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelStep,
                int32_t depth) {
  return writeDump(".pgm", "P5\n", 1, pixels, width, height, rowBytes, pixelStep, false, depth != 1, true);
}

}  // namespace kl
