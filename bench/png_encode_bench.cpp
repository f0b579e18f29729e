// klhost's PNG writer on a 1224 x 816 8-bit RGB photo (the bundled sample
// enlarged bilinearly): the whole encode (header, filtered rows, deflate,
// chunks) into memory, on one thread and on eight. Reported per file and in
// megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/klhost/image_io.h"

namespace {

constexpr int kWidth = 1224, kHeight = 816;

const klhost::FileImage& photo() {
  static const klhost::FileImage image = [] {
    const klhost::FileImage s = klhost::readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png");
    klhost::FileImage p;
    p.width = kWidth, p.height = kHeight, p.channels = 3, p.depth = 8;
    p.samples.resize(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
      const double fy = (y + 0.5) * s.height / kHeight - 0.5;
      const int y0 = std::max(0, int(fy)), y1 = std::min(s.height - 1, y0 + 1);
      const double wy = std::max(0.0, fy - y0);
      for (int x = 0; x < kWidth; ++x) {
        const double fx = (x + 0.5) * s.width / kWidth - 0.5;
        const int x0 = std::max(0, int(fx)), x1 = std::min(s.width - 1, x0 + 1);
        const double wx = std::max(0.0, fx - x0);
        for (int c = 0; c < 3; ++c) {
          const double v = (s.at(x0, y0, c) * (1 - wx) + s.at(x1, y0, c) * wx) * (1 - wy) +
                           (s.at(x0, y1, c) * (1 - wx) + s.at(x1, y1, c) * wx) * wy;
          p.at(x, y, c) = uint16_t(v + 0.5);
        }
      }
    }
    return p;
  }();
  return image;
}

void BM_EncodePng(benchmark::State& state) {
  const klhost::FileImage& image = photo();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = klhost::encodeImage(image, klhost::FileFormat::Png, nullptr, unsigned(state.range(0)));
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = double(bytes);
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodePng)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
