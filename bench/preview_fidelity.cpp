// How close the dialog's preview comes to the final picture, and how long
// it takes, for every shipped preset on the bundled sample and on it
// enlarged to 6000 x 4000 (8 threads unless OMP_NUM_THREADS says otherwise).
//
// At 100 % the dialog's preview, 680 x 368 inside its border, asks for
// 681 x 369 image pixels (cut at the image's edges); at the corners, the centre and across the first tile
// overlap it prints the share of pixels whose three samples lie within 2
// levels of the final run's at the same image pixels, for the preview as it
// renders now (the final's tiles under the view) and for the view rendered
// alone, and the time of a render with no tiles kept. At the fit zoom it
// prints the RMSE of the reduced render against the final sampled at the
// same step, in percent of the full scale, and the render's time. At 100 %
// a preset's thumbnail (448 x 288 image pixels around the centre of the
// centred view, shown as 224 x 144 of them) is compared with the final at
// the pixels it shows, in levels (RMSE, largest difference, share within
// 2): rendered alone over its area, and from the final's tiles under it,
// as the dialog renders it at 100 % and above.
//
//   preview_fidelity [--sample-only | --size WIDTHxHEIGHT]
//
// --size measures the sample enlarged to that size in place of 6000 x 4000.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/enlarged_sample.h"
#include "plugin/core/filter_params.h"
#include "plugin/preview/preview_faithful.h"
#include "plugin/preview/preview_math.h"
#include "plugin/render/thumbnail_jobs.h"
#include "plugin/render/thumbnail_tiles.h"
#include "tools/presets/shipped_looks.h"
#include "vxdll/include/klidravel20.h"

namespace {

constexpr int kPreviewWidth = 680, kPreviewHeight = 368;  // inside the border

void* toolAlloc(int32_t size, void*) { return std::malloc(size_t(size)); }
void toolFree(void* p, void*) { std::free(p); }

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // packed
};

int run(const plugin::EngineParams& e, const uint8_t* in, int64_t inRowBytes, uint8_t* out, int64_t outRowBytes,
        int w, int h, int step) {
  klImageDesc d{KL_RGB8, in, int32_t(inRowBytes), out, int32_t(outRowBytes), w, h, step,
                &toolAlloc, &toolFree, nullptr, nullptr};
  return klCallDravelRGB2(&klDravelRGB2, &d, &e);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The rows of [left, right) x [top, bottom), packed.
std::vector<uint8_t> crop(const Image& im, int left, int top, int right, int bottom) {
  std::vector<uint8_t> out;
  for (int y = top; y < bottom; ++y)
    out.insert(out.end(), im.rgb.begin() + (int64_t(y) * im.width + left) * 3,
               im.rgb.begin() + (int64_t(y) * im.width + right) * 3);
  return out;
}

double shareWithin2(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int64_t good = 0, n = int64_t(a.size() / 3);
  for (int64_t i = 0; i < n; ++i) {
    bool ok = true;
    for (int c = 0; c < 3; ++c) ok = ok && std::abs(int(a[size_t(3 * i + c)]) - int(b[size_t(3 * i + c)])) <= 2;
    good += ok;
  }
  return n ? 100.0 * double(good) / double(n) : 100.0;
}

// A thumbnail's shown samples (thumbnailPicture's picks of `area`, packed
// rows of w x h) against the final's pixels at the same places, in levels.
struct ThumbnailLikeness {
  double rmse = 0, within2 = 0;
  int largest = 0;
};
ThumbnailLikeness thumbnailLikeness(const std::vector<uint8_t>& area, int w, int h, const Image& final, int left,
                                    int top) {
  int64_t stride = 0;
  const std::vector<uint8_t> shown = plugin::thumbnailPicture(area.data(), w, h, 3, stride);
  std::vector<uint8_t> want(area.size());
  for (int y = 0; y < h; ++y)
    std::memcpy(&want[size_t(y) * w * 3], &final.rgb[(size_t(top + y) * final.width + size_t(left)) * 3], size_t(w) * 3);
  const std::vector<uint8_t> wanted = plugin::thumbnailPicture(want.data(), w, h, 3, stride);
  ThumbnailLikeness l;
  double sum = 0;
  int64_t good = 0;
  const int64_t pixels = int64_t(plugin::kThumbWidth) * plugin::kThumbHeight;
  for (int y = 0; y < plugin::kThumbHeight; ++y)
    for (int x = 0; x < plugin::kThumbWidth; ++x) {
      bool near = true;
      for (int c = 0; c < 3; ++c) {
        const size_t at = size_t(y * stride + 3 * x + c);
        const int d = std::abs(int(shown[at]) - int(wanted[at]));
        sum += double(d) * d;
        l.largest = std::max(l.largest, d);
        near = near && d <= 2;
      }
      good += near;
    }
  l.rmse = std::sqrt(sum / double(3 * pixels));
  l.within2 = 100.0 * double(good) / double(pixels);
  return l;
}

// The thumbnail at 100 % around the image's centre, alone and from the final's tiles.
void measureThumbnail(const Image& im, const Image& final, const plugin::EngineParams& e) {
  const int w = std::min(448, im.width), h = std::min(288, im.height);
  const int left = std::max(0, im.width / 2 - w / 2), top = std::max(0, im.height / 2 - h / 2);
  const std::vector<uint8_t> in = crop(im, left, top, left + w, top + h);
  std::vector<uint8_t> alone = in;
  run(e, in.data(), int64_t(w) * 3, alone.data(), int64_t(w) * 3, w, h, 1);
  plugin::ThumbnailSamples samples;
  for (int x = 0; x < w; ++x) samples.xs.push_back(left + x);
  for (int y = 0; y < h; ++y) samples.ys.push_back(top + y);
  plugin::ThumbnailTiles tiles;
  if (!tiles.plan(im.width, im.height, false, e.edgeArea, {}, samples)) {
    std::printf("  thumbnail    not served by tiles\n");
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<plugin::TileBlock> missing = tiles.missingTiles();
  for (const plugin::TileBlock& t : missing) {
    const std::vector<uint8_t> tileIn = crop(im, t.left, t.top, t.right, t.bottom);
    std::vector<uint8_t> out = tileIn;
    run(e, tileIn.data(), int64_t(t.width()) * 3, out.data(), int64_t(t.width()) * 3, t.width(), t.height(), 1);
    tiles.keep({}, t.x.first, t.y.first, t.width(), t.height(), std::move(out));
  }
  const std::vector<uint8_t> fromTiles = tiles.samples();
  const double tilesTime = seconds(t0);
  const ThumbnailLikeness a = thumbnailLikeness(alone, w, h, final, left, top);
  const ThumbnailLikeness b = thumbnailLikeness(fromTiles, w, h, final, left, top);
  std::printf("  thumbnail    %4d,%4d %dx%d  alone: RMSE %6.2f max %3d within 2 %7.3f %%  final's %d tiles: RMSE %5.2f "
              "max %3d within 2 %7.3f %%  %6.0f ms\n",
              left, top, w, h, a.rmse, a.largest, a.within2, int(missing.size()), b.rmse, b.largest, b.within2,
              tilesTime * 1000);
}

struct Place {
  const char* name;
  int x, y;  // wanted top-left, clamped as the dialog clamps the pan
};

void measure(const char* fixture, const Image& im) {
  const plugin::HostRect filter{0, im.height, 0, im.width};
  for (const presets::ShippedLook& look : presets::shippedLooks()) {
    const plugin::FilterParams p = presets::valuesOf(look);
    const plugin::EngineParams e = plugin::computeEngineParams(p, std::max(im.width, im.height));
    Image final{im.width, im.height, im.rgb};
    auto t0 = std::chrono::steady_clock::now();
    if (run(e, im.rgb.data(), int64_t(im.width) * 3, final.rgb.data(), int64_t(im.width) * 3, im.width, im.height, 1) != KL_DONE)
      std::printf("final run failed\n");
    const double finalTime = seconds(t0);

    const plugin::TileGrid grid = plugin::finalTileGrid(im.width, im.height, e.edgeArea);
    // Across the first overlap of both axes, where tiles are faded.
    const int ox = grid.xs.size() > 1 ? (grid.xs[1] + grid.xs[0] + grid.columns(0)) / 2 : im.width / 2;
    const int oy = grid.ys.size() > 1 ? (grid.ys[1] + grid.ys[0] + grid.rows(0)) / 2 : im.height / 2;
    const Place places[] = {{"top-left", 0, 0},
                            {"top-right", im.width, 0},
                            {"bottom-left", 0, im.height},
                            {"bottom-right", im.width, im.height},
                            {"centre", (im.width - kPreviewWidth) / 2, (im.height - kPreviewHeight) / 2},
                            {"overlap", ox - kPreviewWidth / 2, oy - kPreviewHeight / 2}};
    std::printf("%s %s (final %.0f ms)\n", fixture, look.name, finalTime * 1000);
    for (const Place& at : places) {
      int panX = at.x, panY = at.y;
      const plugin::ProxyRequest r = plugin::proxyRequest(1.0, kPreviewWidth, kPreviewHeight, filter, panX, panY);
      const int left = std::max(0, r.rect.left), top = std::max(0, r.rect.top);
      const int right = std::min(im.width, r.rect.right), bottom = std::min(im.height, r.rect.bottom);
      const std::vector<uint8_t> want = crop(final, left, top, right, bottom);
      // The view rendered alone.
      const std::vector<uint8_t> viewIn = crop(im, left, top, right, bottom);
      std::vector<uint8_t> alone = viewIn;
      run(e, viewIn.data(), int64_t(right - left) * 3, alone.data(), int64_t(right - left) * 3, right - left,
          bottom - top, 1);
      // The final's tiles under it, none kept.
      plugin::FaithfulView view;
      std::vector<uint8_t> shown(want.size());
      t0 = std::chrono::steady_clock::now();
      if (!view.plan(im.width, im.height, false, e.edgeArea, {}, left, top, right, bottom)) {
        std::printf("  %-12s not served by tiles\n", at.name);
        continue;
      }
      const plugin::TileBlock& b = view.block();
      const std::vector<uint8_t> blockIn = crop(im, b.left, b.top, b.right, b.bottom);
      const int rc = view.render(blockIn.data(), int64_t(b.width()) * 3,
                                 [&](const uint8_t* in, int64_t inRowBytes, uint8_t* out, int64_t outRowBytes, int w,
                                     int h) { return run(e, in, inRowBytes, out, outRowBytes, w, h, 1); });
      view.copyView(shown.data(), int64_t(right - left) * 3);
      const double renderTime = seconds(t0);
      std::printf("  %-12s view %4d,%4d %dx%d  tiles %dx%d  within 2: %7.3f %% (view alone %7.3f %%)  %6.0f ms%s\n",
                  at.name, left, top, right - left, bottom - top, b.x.last - b.x.first + 1, b.y.last - b.y.first + 1,
                  shareWithin2(shown, want), shareWithin2(alone, want), renderTime * 1000, rc == 1 ? "" : " FAILED");
    }
    measureThumbnail(im, final, e);
    // The fit zoom: the host's sampled rectangle, rendered at its step.
    const double zoom = plugin::fitZoom(kPreviewWidth, kPreviewHeight, im.width, im.height);
    int panX = 0, panY = 0;
    const plugin::ProxyRequest r = plugin::proxyRequest(zoom, kPreviewWidth, kPreviewHeight, filter, panX, panY);
    const int step = r.step;
    const int w = std::min(r.rect.right, (im.width + step - 1) / step) - r.rect.left;
    const int h = std::min(r.rect.bottom, (im.height + step - 1) / step) - r.rect.top;
    std::vector<uint8_t> sampled, reference;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t at = (size_t(r.rect.top + y) * step * im.width + size_t(r.rect.left + x) * step) * 3 + size_t(c);
          sampled.push_back(im.rgb[at]);
          reference.push_back(final.rgb[at]);
        }
    std::vector<uint8_t> reduced = sampled;
    t0 = std::chrono::steady_clock::now();
    run(e, sampled.data(), int64_t(w) * 3, reduced.data(), int64_t(w) * 3, w, h, step);
    const double fitTime = seconds(t0);
    double sum = 0;
    for (size_t i = 0; i < reduced.size(); ++i) sum += std::pow(double(reduced[i]) - double(reference[i]), 2);
    std::printf("  fit 1/%d %dx%d  RMSE %.2f %%  %.0f ms\n", step, w, h, 100.0 * std::sqrt(sum / double(reduced.size())) / 255.0,
                fitTime * 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("OMP_NUM_THREADS")) omp_set_num_threads(8);
  const bool sampleOnly = argc > 1 && std::strcmp(argv[1], "--sample-only") == 0;
  int width = 6000, height = 4000;
  if (argc > 2 && std::strcmp(argv[1], "--size") == 0 &&
      (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 32767 ||
       height > 32767)) {
    std::fprintf(stderr, "preview_fidelity: --size wants WIDTHxHEIGHT, each 1 to 32767\n");
    return 2;
  }
  const host::HostImage s = klhost::toHostImage(klhost::readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png"));
  Image sample{s.width, s.height, {}};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      for (int c = 0; c < 3; ++c) sample.rgb.push_back(uint8_t(s.sample(x, y, c)));
  std::printf("threads %d\n", omp_get_max_threads());
  measure("sample", sample);
  if (!sampleOnly) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    measure(name.c_str(), Image{width, height, enlargedSample(width, height)});
  }
  return 0;
}
