// What a user waits for after every change in the dialog: the preview's
// turnaround on a 6000 x 4000 photo (the bundled sample enlarged ten times)
// with Dravel Size 0.5, Details Strength 0.5 and Edge Strength 1. One round
// is the host's delivery of the requested rectangle (input and output
// buffers), the engine's render of it without progress, and the copy into
// the display buffer; at the fit zoom of the dialog's 680 x 368 preview
// (inside its border; 1/11: the image sampled every 11 pixels) and at 100 %
// (681 x 369 pixels at the centre), on one thread and on all of them. Reported per round and
// in megapixels of the photo's shown area per second. Also the render at
// 100 % from the final run's tiles under the view, and what the dialog shows
// after a change at 100 %: the quick picture first, the final's tiles after.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/enlarged_sample.h"
#include "plugin/core/filter_params.h"
#include "plugin/preview/preview_faithful.h"
#include "plugin/preview/preview_math.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/host_run.h"
#include "tools/presets/shipped_looks.h"
#include "vxdll/include/klidravel20.h"

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr int kPreviewWidth = 680, kPreviewHeight = 368;

void* benchAlloc(int32_t size, void*) { return std::malloc(static_cast<size_t>(size)); }
void benchFree(void* p, void*) { std::free(p); }

// The README's quick-start settings.
plugin::FilterParams quickStartParams() {
  plugin::FilterParams params;
  plugin::setDefaults(params);
  params.dravelSize = 0.5;
  params.detailsStrength = 0.5;
  params.edgeStrength = 1;
  return params;
}

// The sample enlarged bilinearly to the photo's size, packed 8-bit RGB.
const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> pixels = enlargedSample(kPhotoWidth, kPhotoHeight);
  return pixels;
}

void BM_PreviewTurnaround(benchmark::State& state) {
  const bool fit = state.range(0) == 0;
  const int threads = state.range(1) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(1));
  omp_set_num_threads(threads);
  const std::vector<uint8_t>& image = photo();

  plugin::FilterParams params = quickStartParams();
  const plugin::EngineParams e = plugin::computeEngineParams(params, kPhotoWidth);

  const plugin::HostRect filter{0, kPhotoHeight, 0, kPhotoWidth};
  const double zoom = fit ? plugin::fitZoom(kPreviewWidth, kPreviewHeight, kPhotoWidth, kPhotoHeight) : 1.0;
  int panX = fit ? 0 : (kPhotoWidth - kPreviewWidth) / 2, panY = fit ? 0 : (kPhotoHeight - kPreviewHeight) / 2;
  const plugin::ProxyRequest request = plugin::proxyRequest(zoom, kPreviewWidth, kPreviewHeight, filter, panX, panY);
  const plugin::HostRect& r = request.rect;
  const int w = r.width(), h = r.height(), step = request.step;
  const int64_t rowBytes = int64_t(w) * 3 + 5;  // the host's rows are wider than packed
  std::vector<uint8_t> in(size_t(rowBytes * h)), out(in.size());

  const plugin::PaintLayout layout = plugin::paintLayout(zoom, kPreviewWidth, kPreviewHeight, w, h);
  const int64_t displayRowBytes = plugin::paintRowBytes(3, layout.width);
  std::vector<uint8_t> display(size_t((layout.height + 1) * displayRowBytes));

  for (auto _ : state) {
    // The host delivers the rectangle sampled at the step, in both buffers.
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = image.data() + (size_t(r.top + y) * step * kPhotoWidth + size_t(r.left) * step) * 3;
      uint8_t* a = in.data() + y * rowBytes;
      uint8_t* b = out.data() + y * rowBytes;
      for (int x = 0; x < w; ++x, src += 3 * step, a += 3, b += 3) std::memcpy(a, src, 3), std::memcpy(b, src, 3);
    }
    // The plug-in copies the input rows to the output, then the engine runs.
    for (int y = 0; y < h; ++y) std::memcpy(out.data() + y * rowBytes, in.data() + y * rowBytes, size_t(w) * 3);
    klImageDesc d{KL_RGB8, in.data(), int32_t(rowBytes), out.data(), int32_t(rowBytes), w, h, step,
                  benchAlloc, benchFree, nullptr, nullptr};
    const klResult rc = klCallDravelRGB2(&klDravelRGB2, &d, &e);
    if (rc != KL_DONE) state.SkipWithError("klDravelRGB2 failed");
    plugin::paintCopy(out.data(), rowBytes, false, 3, h, zoom, layout, display.data(), displayRowBytes);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  state.counters["step"] = step;
  state.counters["rect_px"] = double(w) * h;
  // The photo's area the preview shows, per second.
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * step * step * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
// Zoom: 0 the fit zoom, 1 100 %. Threads: 0 stands for every processor.
BENCHMARK(BM_PreviewTurnaround)
    ->ArgNames({"zoom100", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The render at 100 % as the dialog does it now: the final run's tiles
// under the view, none kept from before (the first render after a change),
// put together. At the centre (nine tiles) and at the top-left corner (one).
void BM_PreviewFinalTiles(benchmark::State& state) {
  const bool centre = state.range(0) == 1;
  const int threads = state.range(1) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(1));
  omp_set_num_threads(threads);
  const std::vector<uint8_t>& image = photo();
  plugin::FilterParams params = quickStartParams();
  const plugin::EngineParams e = plugin::computeEngineParams(params, kPhotoWidth);
  const int left = centre ? (kPhotoWidth - kPreviewWidth) / 2 : 0, top = centre ? (kPhotoHeight - kPreviewHeight) / 2 : 0;
  const int w = kPreviewWidth + 1, h = kPreviewHeight + 1;
  std::vector<uint8_t> view(size_t(w) * h * 3);
  int tiles = 0;
  for (auto _ : state) {
    plugin::FaithfulView faithful;
    if (!faithful.plan(kPhotoWidth, kPhotoHeight, false, e.edgeArea, {}, left, top, left + w, top + h)) {
      state.SkipWithError("not served by tiles");
      break;
    }
    const plugin::TileBlock& b = faithful.block();
    tiles = (b.x.last - b.x.first + 1) * (b.y.last - b.y.first + 1);
    const uint8_t* in = image.data() + (size_t(b.top) * kPhotoWidth + size_t(b.left)) * 3;
    const int rc = faithful.render(in, int64_t(kPhotoWidth) * 3, [&](const uint8_t* src, int64_t srcRowBytes,
                                                                     uint8_t* out, int64_t outRowBytes, int tw, int th) {
      klImageDesc d{KL_RGB8, src, int32_t(srcRowBytes), out, int32_t(outRowBytes), tw, th, 1,
                    benchAlloc, benchFree, nullptr, nullptr};
      return klCallDravelRGB2(&klDravelRGB2, &d, &e);
    });
    if (rc != KL_DONE) state.SkipWithError("klDravelRGB2 failed");
    faithful.copyView(view.data(), int64_t(w) * 3);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  state.counters["tiles"] = tiles;
}
BENCHMARK(BM_PreviewFinalTiles)
    ->ArgNames({"centre", "threads"})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// After a change at 100 % on the centre view (nine tiles, none kept): the
// time to the first picture (the view's own render) and to the final's
// picture (every tile under the view, one after the other, put together),
// on all processors. Look -1 is the quick-start settings above, else the
// shipped look of that index (the `look` counter names it by index).
void BM_PreviewAfterChange(benchmark::State& state) {
  const int look = int(state.range(0));
  const auto& looks = presets::shippedLooks();
  if (look >= int(looks.size())) {
    state.SkipWithError("no such look");
    return;
  }
  omp_set_num_threads(omp_get_num_procs());
  const std::vector<uint8_t>& image = photo();
  plugin::FilterParams params = quickStartParams();
  if (look >= 0) params = presets::valuesOf(looks[size_t(look)]);
  const plugin::EngineParams e = plugin::computeEngineParams(params, kPhotoWidth);
  auto engine = [&e](const uint8_t* src, int64_t srcRowBytes, uint8_t* out, int64_t outRowBytes, int w, int h) {
    klImageDesc d{KL_RGB8, src, int32_t(srcRowBytes), out, int32_t(outRowBytes), w, h, 1,
                  benchAlloc, benchFree, nullptr, nullptr};
    return klCallDravelRGB2(&klDravelRGB2, &d, &e);
  };
  const int left = (kPhotoWidth - kPreviewWidth) / 2, top = (kPhotoHeight - kPreviewHeight) / 2;
  const int w = kPreviewWidth + 1, h = kPreviewHeight + 1;
  const int64_t photoRowBytes = int64_t(kPhotoWidth) * 3;
  std::vector<uint8_t> view(size_t(w) * h * 3);
  double first = 0, faithful = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const uint8_t* at = image.data() + size_t(top) * size_t(photoRowBytes) + size_t(left) * 3;
    if (engine(at, photoRowBytes, view.data(), int64_t(w) * 3, w, h) != KL_DONE) state.SkipWithError("quick render failed");
    const Clock::time_point shown = Clock::now();
    plugin::FaithfulView tiles;
    if (!tiles.plan(kPhotoWidth, kPhotoHeight, false, e.edgeArea, {}, left, top, left + w, top + h)) {
      state.SkipWithError("not served by tiles");
      break;
    }
    plugin::TileBlock tile;
    while (tiles.missingTile(tile))
      if (tiles.renderTile(image.data() + size_t(tile.top) * size_t(photoRowBytes) + size_t(tile.left) * 3,
                           photoRowBytes, engine) != KL_DONE) {
        state.SkipWithError("tile render failed");
        break;
      }
    tiles.compose();
    tiles.copyView(view.data(), int64_t(w) * 3);
    benchmark::ClobberMemory();
    first += std::chrono::duration<double, std::milli>(shown - start).count();
    faithful += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  state.counters["look"] = look;
  state.counters["first_ms"] = first / double(state.iterations());
  state.counters["final_ms"] = faithful / double(state.iterations());
}
// The quick-start settings and the eight shipped looks.
BENCHMARK(BM_PreviewAfterChange)->ArgName("look")->DenseRange(-1, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
