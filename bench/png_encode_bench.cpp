// klhost's PNG writer on a 1224 x 816 8-bit RGB photo (the bundled sample
// enlarged bilinearly): the whole encode (header, filtered rows, deflate,
// chunks) into memory, on one thread and on eight. Reported per file and in
// megapixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/enlarged_sample.h"
#include "tools/klhost/images/image_io.h"

namespace {

constexpr int kWidth = 1224, kHeight = 816;

const klhost::FileImage& photo() {
  static const klhost::FileImage image = [] {
    const std::vector<uint8_t> rgb = enlargedSample(kWidth, kHeight);
    klhost::FileImage p;
    p.width = kWidth, p.height = kHeight, p.channels = 3, p.depth = 8;
    p.data.assign(rgb.begin(), rgb.end());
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
