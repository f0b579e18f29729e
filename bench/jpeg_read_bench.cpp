// klhost's JPEG read (decodeImage, from memory) at both ends of what its
// scan rules let through. Sound files of many scans, the bundled photo
// enlarged to 24 Mpx and to 50 Mpx (8688 x 5792), grey or in colour, flat or
// noise, against the same picture in libjpeg's plain progressive script;
// the flat one with its DC in one scan is the smallest file that takes
// 500 scans of 50 Mpx. And hostile files of arithmetic-coded scans whose
// frames claim as many blocks as their data has bytes times eight (the most
// the bound of a bit a block lets through), read past their data as zeros:
// 500 scans of every bit (a corrupt code stops them at once), and 11 scans
// of every bit of the DC over three components (zeros decode there without a
// fault), which cost the most a MB. Filling the budget of block decodes the
// latter takes 5.9 MB, 80 s and 7 GB, left out here. Counters: the file's MB
// and its scans; a refusal's time counts as a read's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/enlarged_sample.h"
#include "tests/klhost/hostile_images.h"
#include "tests/klhost/image_fixtures.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/images/jpeg_read_guard.h"
#include "tools/klhost/images/jpeg_scan_data.h"

namespace {

using klhost::JpegCoding;
using kltest::greyBitScans;

std::vector<uint8_t> grey(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> g(rgb.size() / 3);
  for (size_t i = 0; i < g.size(); ++i)
    g[i] = uint8_t((rgb[3 * i] * 3 + rgb[3 * i + 1] * 5 + rgb[3 * i + 2] * 2 + 5) / 10);
  return g;
}

const std::vector<uint8_t>& photo(int w, int h) {
  static std::map<std::pair<int, int>, std::vector<uint8_t>> made;
  auto& p = made[{w, h}];
  if (p.empty()) p = enlargedSample(w, h);
  return p;
}

// A script of 500 scans of a grey picture: every coefficient in seven bits,
// 52 of them in eight.
std::vector<jpeg_scan_info> fiveHundredScans() { return greyBitScans([](int k) { return k > 0 && k <= 52 ? 8 : 7; }); }

std::vector<uint8_t> greyFile(int w, int h, bool flat, JpegCoding coding, const std::vector<jpeg_scan_info>& script) {
  const std::vector<uint8_t> samples = flat ? std::vector<uint8_t>(size_t(w) * h, 97) : grey(photo(w, h));
  return klhost::libjpegFile(samples, unsigned(w), unsigned(h), 1, JCS_GRAYSCALE, coding, script);
}

std::vector<uint8_t> colourFile(int w, int h, JpegCoding coding, const std::vector<jpeg_scan_info>& script) {
  return klhost::libjpegFile(photo(w, h), unsigned(w), unsigned(h), 3, JCS_RGB, coding, script);
}

std::vector<uint8_t> noise(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 2654435761u) >> 13);
  return v;
}

// `file` with its frame claiming the most blocks its data lets through (a
// bit a block), `blocksPerPixel` of them a pixel, and at most `mostPixels`.
std::vector<uint8_t> claimingTheMost(const std::vector<uint8_t>& file, double blocksPerPixel, double mostPixels) {
  const double pixels = std::min(
      mostPixels, double(klhost::jpegScansOf(file.data(), file.size()).entropyCodedBytes) * 8 / blocksPerPixel);
  const uint16_t side = uint16_t(std::min(32760.0, std::sqrt(pixels)) / 16) * 16;
  return kltest::withFrameSize(file, side, side);
}

// Arithmetic-coded scans read past their data as zeros, each file claiming
// the most its data and the budget of block decodes let through: 500
// scans of a grey picture's every bit (its AC scans stop at a corrupt code
// at once), and 11 scans of every bit of the DC over the three components
// of a colour one (libjpeg's encoder codes the DC in 11 bits at most),
// which zeros decode without a fault, its noise `side` pixels square.
std::vector<uint8_t> hostileBitScans() {
  const std::vector<uint8_t> file =
      klhost::libjpegFile(noise(size_t(720) * 720), 720, 720, 1, JCS_GRAYSCALE, JpegCoding::Arithmetic, fiveHundredScans());
  return claimingTheMost(file, 1.0 / 64, double(klhost::kMaxJpegBlockDecodes) / 500 * 64);
}

std::vector<uint8_t> hostileDcScans(unsigned side) {
  std::vector<jpeg_scan_info> script = {kltest::scanOf({0, 1, 2}, 0, 0, 0, 10)};
  for (int bit = 10; bit > 0; --bit) script.push_back(kltest::scanOf({0, 1, 2}, 0, 0, bit, bit - 1));
  for (int c = 0; c < 3; ++c) script.push_back(kltest::scanOf({c}, 1, 63, 0, 0));
  const std::vector<uint8_t> file = klhost::libjpegFile(noise(size_t(side) * side * 3), side, side, 3, JCS_RGB,
                                                        JpegCoding::Arithmetic, script, {1, 1});
  // 11 scans over all three components and one over each.
  return claimingTheMost(file, 3.0 / 64, double(klhost::kMaxJpegBlockDecodes) / 12 / 3 * 64);
}

struct Case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

const Case kCases[] = {
    {"colour_24Mpx_plain_progressive", [] { return colourFile(6000, 4000, JpegCoding::Progressive, {}); }},
    {"colour_24Mpx_100_scans", [] { return colourFile(6000, 4000, JpegCoding::Progressive, kltest::lumaInTwoBitsScans()); }},
    {"grey_24Mpx_plain_progressive", [] { return greyFile(6000, 4000, false, JpegCoding::Progressive, {}); }},
    {"grey_24Mpx_65_scans",
     [] { return greyFile(6000, 4000, false, JpegCoding::Progressive, greyBitScans([](int k) { return k ? 1 : 2; })); }},
    {"grey_24Mpx_448_scans",
     [] { return greyFile(6000, 4000, false, JpegCoding::Progressive, greyBitScans([](int) { return 7; })); }},
    {"grey_50Mpx_plain_progressive", [] { return greyFile(8688, 5792, false, JpegCoding::Progressive, {}); }},
    {"grey_50Mpx_500_scans", [] { return greyFile(8688, 5792, false, JpegCoding::Progressive, fiveHundredScans()); }},
    {"flat_grey_50Mpx_500_scans", [] { return greyFile(8688, 5792, true, JpegCoding::Progressive, fiveHundredScans()); }},
    // The DC at once, a bit a block: the smallest file of 500 scans.
    {"flat_grey_50Mpx_500_scans_dc_at_once",
     [] {
       return greyFile(8688, 5792, true, JpegCoding::Progressive,
                       greyBitScans([](int k) { return k == 0 ? 1 : k <= 58 ? 8 : 7; }));
     }},
    {"noise_grey_50Mpx_500_scans_huffman",
     [] {
       return klhost::libjpegFile(noise(size_t(8688) * 5792), 8688, 5792, 1, JCS_GRAYSCALE, JpegCoding::Progressive,
                                  fiveHundredScans());
     }},
    {"noise_grey_50Mpx_500_scans_arithmetic",
     [] {
       return klhost::libjpegFile(noise(size_t(8688) * 5792), 8688, 5792, 1, JCS_GRAYSCALE, JpegCoding::Arithmetic,
                                  fiveHundredScans());
     }},
    {"hostile_500_bit_scans_past_their_data", hostileBitScans},
    {"hostile_11_dc_scans_past_their_data", [] { return hostileDcScans(720); }},
    {"hostile_11_dc_scans_past_their_data_larger", [] { return hostileDcScans(1440); }},
};

void BM_ReadJpeg(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::vector<uint8_t> file = c.make();
  const klhost::JpegScans scans = klhost::jpegScansOf(file.data(), file.size(), 1000);
  std::string refusal;
  for (auto _ : state) {
    try {
      klhost::FileImage im = klhost::decodeImage(file, "f");
      benchmark::DoNotOptimize(im.data.data());
    } catch (const klhost::ImageError& e) {
      refusal = e.what();
    }
  }
  // A refusal's time counts as a read's: it is what the file costs.
  state.SetLabel(std::string(c.name) + (refusal.empty() ? "" : " (" + refusal + ")"));
  state.counters["file_MB"] = double(file.size()) / 1e6;
  state.counters["scans"] = double(scans.count);
}

void allCases(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) b->Arg(long(i));
}

BENCHMARK(BM_ReadJpeg)->Apply(allCases)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
