// klhost's parts: command line, descriptor files, sample ranges, image files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "plugin/core/filter_params.h"
#include "tests/klhost/hostile_images.h"
#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/test_hooks.h"
#include "tests/platform/win/temp_dir.h"
#include "tools/klhost/command/descriptor_file.h"
#include "tools/klhost/command/options.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/images/jpeg_scan_data.h"
#include "tools/klhost/process/address_space.h"
#include "tools/klhost/process/memory_watch.h"
#include "tools/klhost/process/pending_file.h"
#include "tools/klhost/process/quoted.h"
#include "tools/klhost/process/signals.h"
#include "tools/klhost/run/exit_guard.h"
#include "tools/klhost/run/host_run.h"
#include "tools/klhost/run/memory_bound.h"

namespace {

using namespace klhost;
using host::DescriptorItem;
using host::fourCC;
using host::kTypeFloat;
using host::kTypeInteger;

Options parse(std::vector<std::string> a) { return parseOptions(a); }

TEST(Options, WhatTheCommandLineSays) {
  Options o = parse({"-p", "drsz=0.5", "--param=Edge Strength=1", "--rect", "1,2,30,40", "--dialog", "in.png",
                     "out.jpg", "--params", "f.txt", "--save-params=s.txt", "--plugin", "p.8bf", "-q"});
  EXPECT_EQ(o.input, "in.png");
  EXPECT_EQ(o.output, "out.jpg");
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[1].first, "Edge Strength");
  EXPECT_EQ(o.sets[1].second, "1");
  EXPECT_TRUE(o.hasRect);
  EXPECT_EQ(o.rectX, 1);
  EXPECT_EQ(o.rectH, 40);
  EXPECT_TRUE(o.dialog);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.paramsFile, "f.txt");
  EXPECT_EQ(o.saveParams, "s.txt");
  EXPECT_EQ(o.plugin, "p.8bf");
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--about"}).about);
  EXPECT_TRUE(parse({"--version"}).version);
  EXPECT_EQ(parse({"--preset", "Oil Painting", "a.png", "b.png"}).preset, "Oil Painting");
  EXPECT_EQ(parse({"--preset=x/Mine.kpp", "a.png", "b.png"}).preset, "x/Mine.kpp");
  EXPECT_EQ(parse({"--", "-odd.png", "out.png"}).input, "-odd.png");
}

TEST(Options, BadUsageIsRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"in.png"},
      {"a.png", "b.png", "c.png"},
      {"-x", "a.png", "b.png"},
      {"-p", "drsz", "a.png", "b.png"},
      {"-p", "=1", "a.png", "b.png"},
      {"a.png", "b.png", "--rect", "1,2,3"},
      {"a.png", "b.png", "--rect", "1,2,0,4"},
      {"a.png", "b.png", "--rect", "1,2,3,40000"},
      {"a.png", "b.png", "--rect", "a,b,c,d"},
      {"a.png", "b.png", "--params"},
      {"--params=", "a.png", "b.png"},
      {"--params", "", "a.png", "b.png"},
      {"--save-params=", "a.png", "b.png"},
      {"--plugin=", "a.png", "b.png"},
      {"--help", "a.png"},
      {"--version", "a.png"},
      {"--preset=", "a.png", "b.png"},
      {"--preset", "Comic", "--params", "f.txt", "a.png", "b.png"},
  };
  for (const auto& args : bad) {
    std::string all;
    for (const auto& a : args) all += a + " ";
    EXPECT_THROW(parseOptions(args), UsageError) << all;
  }
}

// The files given, when they are not INPUT and OUTPUT: the extra ones are
// named (the first three, then how many more), a lone one is quoted.
TEST(Options, AWrongNumberOfFilesIsSaidWithTheFiles) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "expected INPUT and OUTPUT"},
      {{"in.png"}, "expected INPUT and OUTPUT; only 'in.png' is given"},
      {{"a.png", "b.png", "c.png"}, "expected only INPUT and OUTPUT; extra argument: 'c.png'"},
      {{"a", "b", "c", "d", "e", "f", "g"}, "expected only INPUT and OUTPUT; extra arguments: 'c', 'd', 'e' and 2 more"},
      {{"--about", "a.png", "b.png"}, "--about takes no files; extra arguments: 'a.png', 'b.png'"},
  };
  for (const auto& c : cases) {
    try {
      parseOptions(c.args);
      ADD_FAILURE() << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// An unknown option names the long option nearest to it, if one is near.
TEST(Options, AnUnknownOptionNamesTheNearestOne) {
  const struct {
    std::string option, nearest;  // nearest empty: none is named
  } cases[] = {
      {"-preset", "--preset"},       {"--presets", "--preset"},    {"--presets=Comic", "--preset"},
      {"--save-param", "--save-params"}, {"--pramas", "--params"}, {"--dialgo", "--dialog"},
      {"-quiet", "--quiet"},         {"--plugins", "--plugin"},    {"--xyz", ""},
      {"-x", ""},                    {"--verbose", ""},            {"---", ""},
      {"--" + std::string(60, 'p'), ""},
  };
  for (const auto& c : cases) {
    try {
      parseOptions({c.option, "a.png", "b.png"});
      ADD_FAILURE() << c.option;
    } catch (const UsageError& e) {
      const std::string expected = "unknown option " + quoted(c.option);
      EXPECT_EQ(std::string(e.what()), c.nearest.empty() ? expected : expected + "; did you mean " + c.nearest + "?");
    }
  }
  // Every long option --help names is one the nearest can be.
  const std::string help = helpText();
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    const std::string name = help.substr(at, help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2) - at);
    try {
      parseOptions({name + "x", "a.png", "b.png"});
      ADD_FAILURE() << name;
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find("did you mean " + name + "?"), std::string::npos) << e.what();
    }
  }
}

TEST(Options, SettingsResolveByKeyOrName) {
  std::vector<std::string> notes;
  auto items = itemsOfSettings({{"drsz", "0.5"}, {"Edge Strength", "1"}, {"edge-type", "3"}, {"Dravel Size", "7"}},
                               &notes);
  ASSERT_EQ(items.size(), 3u);  // the second Dravel Size replaces the first
  EXPECT_EQ(items[0], (DescriptorItem{fourCC("drsz"), kTypeFloat, 0, 7.0}));
  EXPECT_EQ(items[1], (DescriptorItem{fourCC("dk__"), kTypeFloat, 0, 1.0}));
  EXPECT_EQ(items[2], (DescriptorItem{fourCC("dmd_"), kTypeInteger, 3, 0}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("outside 0..1"), std::string::npos);
  EXPECT_THROW(itemsOfSettings({{"nonsense", "1"}}), UsageError);
  EXPECT_THROW(itemsOfSettings({{"omd_", "1.5"}}), UsageError);
  EXPECT_THROW(itemsOfSettings({{"drsz", "abc"}}), UsageError);
  EXPECT_THROW(itemsOfSettings({{"drsz", "inf"}}), UsageError);
  auto merged = mergeItems({{fourCC("aaaa"), kTypeInteger, 1, 0}, {fourCC("bbbb"), kTypeInteger, 2, 0}},
                           {{fourCC("bbbb"), kTypeInteger, 5, 0}, {fourCC("cccc"), kTypeInteger, 6, 0}});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[1].intValue, 5);
  EXPECT_EQ(merged[2].key, fourCC("cccc"));
}

TEST(Options, HelpListsTheTwentyKeysFromTheParameterTable) {
  std::string help = helpText();
  for (const plugin::ParamInfo& p : plugin::kParamTable) {
    EXPECT_NE(help.find(keyText(p.scriptKey) + "  " + p.termName), std::string::npos) << p.termName;
  }
  EXPECT_NE(help.find("Reduce Weak            10   0..100"), std::string::npos) << help;
  EXPECT_NE(help.find("Details Boost           1   0.2..5"), std::string::npos) << help;
  EXPECT_NE(help.find("exit status: 0 done, 1 failed, 2 bad usage, 130 cancelled (Cancel in the dialog)"), std::string::npos);
}

TEST(DescriptorFile, KeepsOrderAndDoublesExactly) {
  std::vector<DescriptorItem> items = {{fourCC("drsz"), kTypeFloat, 0, 0.1},
                                       {fourCC("lb__"), kTypeFloat, 0, -1.0 / 3},
                                       {fourCC("omd_"), kTypeInteger, -7, 0},
                                       {fourCC("tiny"), kTypeFloat, 0, 4.9406564584124654e-324},
                                       {fourCC("big_"), kTypeFloat, 0, std::numeric_limits<double>::max()},
                                       {fourCC("neg0"), kTypeFloat, 0, -0.0}};
  std::string text = formatDescriptorText(items);
  EXPECT_NE(text.find("drsz doub 0.1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("omd_ long -7\n"), std::string::npos) << text;
  EXPECT_EQ(parseDescriptorText(text), items);
  kltest::TempDir dir;
  writeDescriptorFile(dir / "d.txt", items);
  EXPECT_EQ(readDescriptorFile(dir / "d.txt"), items);
  EXPECT_THROW(readDescriptorFile(dir / "missing.txt"), DescriptorFileError);
}

// Significant digits of a number's text: leading and trailing zeros of its
// digits do not count, nor does the exponent.
int significantDigits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find_first_of("eE")))
    if (c >= '0' && c <= '9') digits += c;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  return int(digits.find_last_not_of('0') - first + 1);
}

// Each double is written with as few digits as the shortest printf
// precision that strtod reads back as the same double, and reads back so.
TEST(DescriptorFile, DoublesAreWrittenInTheShortestFormThatReadsBack) {
  std::vector<double> values = {0.2, 0.3, 1.0 / 3, 1e20, 1e-7, 123456789.0, 5e-324, 0.12300000339746475,
                                std::numeric_limits<double>::max(), -2.5, 100.0, 0.0};
  uint64_t state = 0x9E3779B97F4A7C15u;
  while (values.size() < 2000) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    double v;
    std::memcpy(&v, &state, sizeof v);
    if (std::isfinite(v)) values.push_back(values.size() % 2 ? v : double(state >> 11) / double(1u << 20));
  }
  for (double v : values) {
    const std::string text = formatDescriptorText({{fourCC("drsz"), kTypeFloat, 0, v}});
    const std::string prefix = "drsz doub ";
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string written = text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
    EXPECT_EQ(std::strtod(written.c_str(), nullptr), v) << written;
    int shortest = 1;
    char reference[40];
    for (; shortest < 17; ++shortest) {
      std::snprintf(reference, sizeof reference, "%.*g", shortest, v);
      if (std::strtod(reference, nullptr) == v) break;
    }
    EXPECT_EQ(significantDigits(written), shortest) << written << " against " << reference;
  }
}

TEST(DescriptorFile, DamagedFilesAreRefusedWithTheLine) {
  const char* bad[] = {"drsz doub\n",          "drsz doub 0.5 more\n", "drs doub 1\n",       "drsz\x01 doub 1\n",
                       "drsz real 1\n",        "omd_ long 1.5\n",      "omd_ long 99999999999\n", "drsz doub 1e400\n",
                       "drsz doub 0x\n",       "a b\n",                "drsz doub nan\n",     "drsz doub -inf\n",
                       "drsz doub infinity\n"};
  for (const char* b : bad) {
    std::string text = std::string("# ok\nomd_ long 1\n") + b;
    try {
      parseDescriptorText(text);
      ADD_FAILURE() << "accepted: " << b;
    } catch (const DescriptorFileError& e) {
      EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(parseDescriptorText(std::string("omd_ long 1\n") + '\0'), DescriptorFileError);
  EXPECT_THROW(parseDescriptorText(std::string(kMaxDescriptorBytes + 1, '#')), DescriptorFileError);
  std::string many;
  for (size_t i = 0; i <= kMaxDescriptorItems; ++i) many += "omd_ long 1\n";
  EXPECT_THROW(parseDescriptorText(many), DescriptorFileError);
  EXPECT_TRUE(parseDescriptorText("\n  # nothing\r\n#abc doub 1\n").empty());
  // Keys a file line cannot carry are refused when writing, not lost.
  EXPECT_THROW(formatDescriptorText({{fourCC("#abc"), kTypeInteger, 1, 0}}), DescriptorFileError);
  EXPECT_THROW(formatDescriptorText({{0x01616263, kTypeInteger, 1, 0}}), DescriptorFileError);
}

TEST(Messages, BadValuesAreQuotedShortAndPrintable) {
  EXPECT_EQ(quoted("0.5"), "'0.5'");
  EXPECT_EQ(quoted(std::string(40, 'a')), "'" + std::string(40, 'a') + "'");
  EXPECT_EQ(quoted(std::string(41, 'a')), "'" + std::string(40, 'a') + "...'");
  EXPECT_EQ(quoted("a\x1b[2Jb\n"), "'a?[2Jb?'");
  try {
    itemsOfSettings({{"drsz", std::string(5000, 'z')}});
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_LT(std::string(e.what()).size(), 100u) << e.what();
  }
}

TEST(SampleRange, SixteenBitFileAndHostRangesMapBothWays) {
  EXPECT_EQ(fileToHost16(0), 0);
  EXPECT_EQ(fileToHost16(65535), 32768);
  EXPECT_EQ(hostToFile16(0), 0);
  EXPECT_EQ(hostToFile16(32768), 65535);
  for (uint32_t v = 0; v <= 65535; ++v) {
    // Rounded to nearest: within half a host step of the exact value.
    double exact = v * 32768.0 / 65535.0;
    ASSERT_LE(std::fabs(fileToHost16(v) - exact), 0.5) << v;
  }
  for (uint32_t h = 0; h <= 32768; ++h) {
    double exact = h * 65535.0 / 32768.0;
    ASSERT_LE(std::fabs(hostToFile16(h) - exact), 0.5) << h;
    ASSERT_EQ(fileToHost16(hostToFile16(h)), h) << h;  // host values survive a trip through the file
  }
}

FileImage makeImage(int32_t w, int32_t h, int channels, int depth) {
  FileImage im;
  im.width = w, im.height = h, im.channels = channels, im.depth = depth;
  im.allocate();
  for (size_t i = 0; i < im.sampleCount(); ++i) im.setSample(i, uint16_t(uint32_t(i * 2654435761u) >> (depth == 16 ? 16 : 24)));
  return im;
}

std::vector<uint16_t> samplesOf(const FileImage& im) {
  std::vector<uint16_t> out(im.sampleCount());
  for (size_t i = 0; i < out.size(); ++i) out[i] = im.sample(i);
  return out;
}

void fillSamples(FileImage& im, uint16_t v) {
  for (size_t i = 0; i < im.sampleCount(); ++i) im.setSample(i, v);
}

TEST(ImageFiles, PngRoundTripsKeepEverySample) {
  for (int channels : {3, 4})
    for (int depth : {8, 16}) {
      FileImage im = makeImage(17, 5, channels, depth);
      std::vector<uint8_t> bytes = encodeImage(im, FileFormat::Png);
      FileImage back = decodeImage(bytes, "mem.png");
      EXPECT_EQ(back.channels, channels);
      EXPECT_EQ(back.depth, depth);
      EXPECT_EQ(samplesOf(back), samplesOf(im));
    }
}

// Interlaced PNGs (woven from their passes) and progressive JPEGs
// (whose coefficients the library buffers) read as their plain forms do.
TEST(ImageFiles, InterlacedPngAndProgressiveJpegRead) {
  for (int depth : {8, 16}) {
    const FileImage im = makeImage(19, 11, 4, depth);
    EXPECT_EQ(samplesOf(decodeImage(adam7Png(im), "i.png")), samplesOf(im)) << depth;
  }

  FileImage flat = makeImage(40, 24, 3, 8);
  fillSamples(flat, 120);
  const std::vector<uint8_t> progressive = flatJpeg(40, 24, 3, JCS_RGB, 120, JpegCoding::Progressive);
  FileImage back = decodeImage(progressive, "p.jpg");
  ASSERT_EQ(back.sampleCount(), flat.sampleCount());
  for (size_t i = 0; i < back.sampleCount(); ++i) ASSERT_NEAR(back.sample(i), 120, 1) << i;
}

// Grey and palette PNGs written with libpng directly.
std::vector<uint8_t> greyOrPalettePng(bool palette) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  writePngInto(png, &out);
  png_set_IHDR(png, info, 2, 1, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[2] = {{10, 20, 30}, {200, 100, 50}};
  if (palette) png_set_PLTE(png, info, colours, 2);
  png_write_info(png, info);
  uint8_t row[2] = {uint8_t(palette ? 1 : 77), 0};
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(ImageFiles, GreyAndPaletteBecomeRgb) {
  FileImage grey = decodeImage(greyOrPalettePng(false), "grey.png");
  EXPECT_EQ(grey.channels, 3);
  EXPECT_EQ(samplesOf(grey), (std::vector<uint16_t>{77, 77, 77, 0, 0, 0}));
  FileImage pal = decodeImage(greyOrPalettePng(true), "pal.png");
  EXPECT_EQ(samplesOf(pal), (std::vector<uint16_t>{200, 100, 50, 10, 20, 30}));
}

TEST(ImageFiles, DamagedOrUnsupportedFilesAreRefused) {
  std::vector<uint8_t> png = encodeImage(makeImage(40, 30, 3, 8), FileFormat::Png);
  for (size_t cut : {size_t(8), size_t(20), size_t(33), png.size() / 2, png.size() - 13}) {
    std::vector<uint8_t> truncated(png.begin(), png.begin() + long(cut));
    EXPECT_THROW(decodeImage(truncated, "t.png"), ImageError) << cut;
  }
  std::vector<uint8_t> flipped = png;
  flipped[png.size() / 2] ^= 0x55;
  EXPECT_THROW(decodeImage(flipped, "f.png"), ImageError);
  EXPECT_THROW(decodeImage({'G', 'I', 'F', '8'}, "g.gif"), ImageError);
  // A header that claims a side beyond the host's 16-bit rectangles.
  std::vector<uint8_t> wide = png;
  const uint8_t width40000[4] = {0, 0, 0x9C, 0x40};
  std::memcpy(&wide[16], width40000, 4);
  uint32_t crc = uint32_t(crc32(0, &wide[12], 17));
  for (int i = 0; i < 4; ++i) wide[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  try {
    decodeImage(wide, "wide.png");
    ADD_FAILURE() << "40000 pixels wide accepted";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("up to 32767"), std::string::npos) << e.what();
  }
  EXPECT_THROW(decodeImage({}, "empty"), ImageError);

  std::vector<uint8_t> jpg = encodeImage(makeImage(40, 30, 3, 8), FileFormat::Jpeg);
  EXPECT_NO_THROW(decodeImage(jpg, "ok.jpg"));
  std::vector<uint8_t> cutJpg(jpg.begin(), jpg.begin() + long(jpg.size() / 2));
  EXPECT_THROW(decodeImage(cutJpg, "t.jpg"), ImageError);

  const std::vector<uint8_t> cmyk = flatJpeg(8, 8, 4, JCS_CMYK, 100, JpegCoding::Baseline);
  try {
    decodeImage(cmyk, "cmyk.jpg");
    ADD_FAILURE() << "CMYK accepted";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("CMYK"), std::string::npos);
  }
}

// The scan data of a JPEG, counted apart from the segments around it (what
// bounds the blocks a header may claim), and the components of its scans
// (what the decode will cost), both as libjpeg walks the markers.
TEST(ImageFiles, JpegScanDataIsCountedApartFromTheSegmentsAroundIt) {
  using Bytes = std::vector<uint8_t>;
  auto segment = [](uint8_t marker, size_t payload) {
    Bytes s = {0xFF, marker, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)};
    s.insert(s.end(), payload, 0x11);
    return s;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // A scan header naming components 1, 2 and 3, and one naming 2 alone.
  const Bytes sos = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
  const Bytes sos2 = {0xFF, 0xDA, 0, 8, 1, 2, 0x11, 1, 63, 0};
  const Bytes soi = {0xFF, 0xD8}, eoi = {0xFF, 0xD9}, frame = segment(0xC0, 15);
  struct Case {
    const char* what;
    Bytes file;
    uint64_t coded, scans;
  };
  const Case cases[] = {
      {"no scan", join({soi, segment(0xFE, 300), frame, eoi}), 0, 0},
      {"one scan", join({soi, segment(0xE1, 9000), frame, sos, Bytes(50, 0x42), eoi}), 50, 1},
      {"stuffed bytes count as data", join({soi, sos, {1, 0xFF, 0, 2, 0xFF, 0xFF, 0}, eoi}), 4, 1},
      {"restart markers and fill bytes count for nothing",
       join({soi, sos, {1, 0xFF, 0xD0, 2, 0xFF, 0xFF, 0xD7, 3, 0xFF, 0xFF}, eoi}), 3, 1},
      {"scans with tables and comments between",
       join({soi, sos, Bytes(7, 1), segment(0xC4, 40), segment(0xFE, 65533), sos2, Bytes(5, 2), eoi}), 12, 2},
      {"markers without a segment before a scan", join({soi, {0xFF, 0x01, 0xFF, 0xD3, 0xFF}, sos, Bytes(5, 2), eoi}),
       5, 1},
      {"nothing after the end of the image", join({soi, sos, Bytes(5, 2), eoi, sos, Bytes(90, 3), eoi}), 5, 1},
      {"scan cut without an end", join({soi, sos, Bytes(33, 4)}), 33, 1},
      {"scan cut after a 0xFF", join({soi, sos, Bytes(33, 4), {0xFF, 0xFF}}), 33, 1},
      {"scan header cut", join({soi, Bytes(sos.begin(), sos.end() - 1)}), 0, 0},
      {"segment longer than the file", join({soi, {0xFF, 0xFE, 0xFF, 0xF0}, sos, Bytes(5, 2), eoi}), 0, 0},
      // libjpeg skips nothing of the first, and passes over the others (with
      // a warning) to the next marker.
      {"segment length below its own", join({soi, {0xFF, 0xFE, 0, 1}, sos, Bytes(5, 2), eoi}), 5, 1},
      {"bytes between segments", join({soi, {0x42, 0}, frame, {7}, sos, Bytes(5, 2), eoi}), 5, 1},
      {"data marker between segments", join({soi, {0xFF, 0x00}, sos, Bytes(5, 2), eoi}), 5, 1},
  };
  for (const Case& c : cases) {
    const JpegScans scans = jpegScansOf(c.file.data(), c.file.size());
    EXPECT_EQ(scans.entropyCodedBytes, c.coded) << c.what;
    EXPECT_EQ(scans.count, c.scans) << c.what;
  }
  // The headers, as many as asked for.
  const Bytes two = join({soi, frame, sos, Bytes(7, 1), sos2, Bytes(5, 2), sos, eoi});
  const JpegScans scans = jpegScansOf(two.data(), two.size(), 2);
  EXPECT_EQ(scans.count, 3u);
  ASSERT_EQ(scans.headers.size(), 2u);
  const JpegScanHeader& first = scans.headers[0];
  const JpegScanHeader& second = scans.headers[1];
  EXPECT_EQ(std::vector<int>(first.ids, first.ids + first.components), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<int>({first.Ss, first.Se, first.Ah, first.Al}), (std::vector<int>{0, 63, 0, 0}));
  EXPECT_EQ(std::vector<int>(second.ids, second.ids + second.components), (std::vector<int>{2}));
  EXPECT_EQ(std::vector<int>({second.Ss, second.Se, second.Ah, second.Al}), (std::vector<int>{1, 63, 0, 0}));

  // Files libjpeg wrote: their scans are most of them, and comments change nothing.
  for (JpegCoding coding : {JpegCoding::Baseline, JpegCoding::Progressive, JpegCoding::Arithmetic}) {
    const FileImage im = makeImage(256, 192, 3, 8);
    const std::vector<uint8_t> file =
        libjpegFile(std::vector<uint8_t>(im.data.begin(), im.data.end()), 256, 192, 3, JCS_RGB, coding);
    const std::vector<uint8_t> commented = kltest::withComments(file, 200000);
    const uint64_t coded = jpegScansOf(file.data(), file.size()).entropyCodedBytes;
    EXPECT_GT(coded, file.size() / 2) << int(coding);
    EXPECT_LT(coded, file.size()) << int(coding);
    EXPECT_EQ(jpegScansOf(commented.data(), commented.size()).entropyCodedBytes, coded) << int(coding);
  }
}

// libjpeg's warnings: a file reads where the warning loses no picture data
// (an unknown JFIF revision, stray bytes between two segments, as some
// cameras and editors leave them, a missing end marker after the whole
// picture) as the same file without it, and is refused as damaged, in
// klhost's words rather than libjpeg's "Warning", where the picture may come
// out other than the file means: a file cut in its data or between its
// scans, bytes in or after a scan's data. Kinds of JPEG klhost does not
// decode are said as such, not as damage.
TEST(ImageFiles, LibjpegWarningsReadWhereNoPictureDataIsLost) {
  using Bytes = std::vector<uint8_t>;
  const FileImage im = makeImage(96, 64, 3, 8);
  const Bytes samples(im.data.begin(), im.data.end());
  const Bytes baseline = libjpegFile(samples, 96, 64, 3, JCS_RGB, JpegCoding::Baseline);
  const Bytes progressive = libjpegFile(samples, 96, 64, 3, JCS_RGB, JpegCoding::Progressive);
  const Bytes arithmetic = libjpegFile(samples, 96, 64, 3, JCS_RGB, JpegCoding::Arithmetic);
  const Bytes perComponent =
      libjpegFile(samples, 96, 64, 3, JCS_RGB, JpegCoding::Baseline, kltest::scanPerComponent());
  auto first = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
  auto inserted = [](Bytes b, size_t at, const Bytes& bytes) {
    b.insert(b.begin() + long(at), bytes.begin(), bytes.end());
    return b;
  };
  const Bytes stray = {0x12, 0x34};
  // More than libjpeg's Huffman decoder reads ahead of the data it needs.
  const Bytes strayRun(16, 0x5A);
  const std::pair<size_t, size_t> firstScan = kltest::scanBounds(progressive, 0);
  const std::pair<size_t, size_t> secondScan = kltest::scanBounds(progressive, 1);
  const std::pair<size_t, size_t> lastScan = kltest::scanBounds(baseline, 0);
  // Tables stand between the first scan's data and the second scan.
  ASSERT_LT(firstScan.second, secondScan.first);
  ASSERT_EQ(progressive[firstScan.second + 1], 0xC4);
  ASSERT_EQ(baseline.size(), lastScan.second + 2);  // the end marker after the one scan
  const std::string cut = "j: damaged JPEG file: the file ends too early (truncated)";
  const std::string noEnd = "the file lacks its end marker (EOI); its picture is whole and is read as it is";
  const std::string strayInData = "j: damaged JPEG file: its image data is corrupt or has stray bytes after it";
  const std::string notSupported = " JPEG images are not supported (convert it to PNG first)";
  struct Case {
    const char* what;
    Bytes file;
    std::string refusal;  // empty: read as the file without the warning's cause
    std::string note = {};  // said of a file that reads
  };
  const Case cases[] = {
      {"JFIF revision 2.01", kltest::withJfifVersion(baseline, 2, 1), ""},
      {"JFIF revision 3.00", kltest::withJfifVersion(progressive, 3, 0), ""},
      {"two stray bytes before the quantisation tables", kltest::withBytesBefore(baseline, 0xDB, {0x00, 0x5A}), ""},
      {"stray bytes before the first scan", kltest::withBytesBefore(progressive, 0xDA, {0xFF, 0x00, 7}), ""},
      {"stray bytes between the tables and the second scan", inserted(progressive, secondScan.first, stray), ""},
      {"stray bytes between the first scan's data and its tables", inserted(progressive, firstScan.second, strayRun),
       strayInData},
      {"stray bytes after the last scan's data", inserted(baseline, lastScan.second, strayRun), strayInData},
      {"baseline without its end marker", first(baseline, baseline.size() - 2), "", noEnd},
      {"baseline without the end marker's last byte", first(baseline, baseline.size() - 1), "", noEnd},
      {"progressive without its end marker", first(progressive, progressive.size() - 2), "", noEnd},
      {"data that ends early", first(baseline, baseline.size() * 3 / 4), cut},
      {"baseline cut a byte into its data", first(baseline, lastScan.second - 1), cut},
      {"progressive cut in its second scan's data", first(progressive, (secondScan.first + secondScan.second) / 2), cut},
      // What a blurred picture shows but no warning tells.
      {"progressive cut between two scans", first(progressive, secondScan.second), cut},
      {"a scan a component, cut after the first", first(perComponent, kltest::scanBounds(perComponent, 0).second), cut},
      // Arithmetic-coded data decodes past its end as zeros: a cut cannot be seen.
      {"arithmetic-coded without its end marker", first(arithmetic, arithmetic.size() - 2), cut},
      {"a refinement scan repeated", kltest::withRepeatedScan(progressive, 5, 1),
       "j: damaged JPEG file: its scans code the coefficients' bits out of order (an inconsistent progression)"},
      {"lossless", kltest::withFrameKind(baseline, 0xC3, 8), "j: lossless" + notSupported},
      {"lossless arithmetic-coded, 16 bits", kltest::withFrameKind(arithmetic, 0xCB, 16), "j: lossless" + notSupported},
      {"hierarchical", kltest::withBytesBefore(baseline, 0xC0, {0xFF, 0xDE, 0, 11, 8, 0, 64, 0, 96, 1, 1, 0x11, 0}),
       "j: hierarchical" + notSupported},
      {"a differential frame", kltest::withFrameKind(progressive, 0xC6, 8), "j: hierarchical" + notSupported},
      {"12 bits a sample", kltest::withFrameKind(baseline, 0xC1, 12), "j: 12-bit" + notSupported},
  };
  const FileImage whole = decodeImage(baseline, "whole.jpg");
  EXPECT_TRUE(whole.metadata.notes.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const FileImage read = decodeImage(c.file, "j");
      EXPECT_EQ(c.refusal, "") << "read";
      EXPECT_TRUE(read.data == whole.data);
      EXPECT_EQ(read.metadata.notes, c.note.empty() ? std::vector<std::string>() : std::vector<std::string>{c.note});
    } catch (const ImageError& e) {
      EXPECT_EQ(std::string(e.what()), c.refusal);
      EXPECT_EQ(std::string(e.what()).find("Warning"), std::string::npos);
    }
  }
}

// The memory the process may have: never more than the machine's memory and
// swap as /proc/meminfo gives them, and never more than its address-space
// limit, which a child sets (the cgroup limits are what they are here).
TEST(ImageFiles, TheMemoryAllowedIsBoundByTheMachineAndTheAddressSpaceLimit) {
  std::ifstream meminfo("/proc/meminfo");
  uint64_t machineKb = 0;
  for (std::string key; meminfo >> key;) {
    uint64_t kb = 0;
    meminfo >> kb;
    if (key == "MemTotal:" || key == "SwapTotal:") machineKb += kb;
    meminfo.ignore(64, '\n');
  }
  ASSERT_GT(machineKb, 0u);
  struct rlimit as {};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &as), 0);
  const uint64_t allowed = memoryAllowance();
  EXPECT_GT(allowed, 0u);
  EXPECT_LE(allowed, machineKb * 1024);
  if (as.rlim_cur != RLIM_INFINITY) {
    EXPECT_LE(allowed, uint64_t(as.rlim_cur));
  }
#ifndef __SANITIZE_ADDRESS__  // whose shadow memory takes more address space than any such limit
  const uint64_t cap = uint64_t(3) << 30;
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit {rlim_t(cap), rlim_t(cap)};
    const uint64_t capped = setrlimit(RLIMIT_AS, &limit) == 0 ? memoryAllowance() : 0;
    _exit(write(channel[1], &capped, sizeof capped) == ssize_t(sizeof capped) ? 0 : 1);
  }
  close(channel[1]);
  uint64_t capped = 0;
  EXPECT_EQ(read(channel[0], &capped, sizeof capped), ssize_t(sizeof capped));
  close(channel[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(capped, std::min(cap, allowed));
#endif
  // What is said: the need and the allowance in GiB, only when the need is above.
  EXPECT_EQ(memoryRefusal("f.png", uint64_t(5) << 30, uint64_t(5) << 30), "");
  EXPECT_EQ(memoryRefusal("f.png", (uint64_t(46) << 30) / 10, uint64_t(3) << 30),
            "f.png needs about 4.6 GiB to filter; this machine allows 3.0 GiB");
  EXPECT_EQ(memoryRefusal("f.png", uint64_t(23) << 30, (uint64_t(21) << 30) / 10),
            "f.png needs about 23 GiB to filter; this machine allows 2.1 GiB");
  // Figures that would read the same get digits until they differ.
  struct Close {
    uint64_t need, allowed;
    const char *needText, *allowedText;
  };
  const uint64_t mib = uint64_t(1) << 20;
  for (const Close& c : {Close{502 * mib, 500 * mib, "0.490", "0.488"},
                         Close{500 * mib + 1, 500 * mib, "0.4882813", "0.4882812"},
                         Close{uint64_t(33) << 29, uint64_t(16) << 30, "16.5", "16.0"},
                         Close{(uint64_t(1) << 30) + 20 * mib, uint64_t(1) << 30, "1.02", "1.00"}}) {
    EXPECT_EQ(memoryRefusal("f.png", c.need, c.allowed), std::string("f.png needs about ") + c.needText +
                                                             " GiB to filter; this machine allows " + c.allowedText + " GiB");
    EXPECT_EQ(addressSpaceRefusal("f.png", c.need, c.allowed),
              std::string("f.png needs about ") + c.needText + " GiB of address space to filter; the address-space limit "
                  "(ulimit -v) allows " + c.allowedText + " GiB");
  }
}

// PNG files are decoded as they are read, from a file or a pipe, other
// input from memory: every route must accept and refuse the same files with
// the same samples and the same words.
TEST(ImageFiles, ReadingAFileAgreesWithDecodingItsBytes) {
  kltest::TempDir dir;
  const std::vector<uint8_t> png = encodeImage(makeImage(40, 30, 4, 16), FileFormat::Png);
  const std::vector<uint8_t> small = encodeImage(makeImage(3, 2, 3, 8), FileFormat::Png);
  std::vector<uint8_t> flipped = png;
  flipped[png.size() / 2] ^= 0x55;
  std::vector<uint8_t> trailing = small;
  trailing.insert(trailing.end(), 100, 0xAB);  // bytes after the end chunk
  std::vector<uint8_t> textFirst = small;
  std::memcpy(&textFirst[12], "tEXt", 4);
  // A chunk klhost reads and one it skips, claiming 4 GiB or 2 GiB.
  auto claiming = [&small](const char* type, uint32_t length) {
    std::vector<uint8_t> f(small.begin(), small.begin() + 33);
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(length >> (24 - 8 * i)));
    f.insert(f.end(), type, type + 4);
    const char text[] = "Raw profile type exif";
    f.insert(f.end(), text, text + sizeof text);
    return f;
  };
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"whole", png},
      {"small", small},
      {"signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"cut in the header", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
      {"cut in the data", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2))},
      {"end chunk cut", std::vector<uint8_t>(png.begin(), png.end() - 5)},
      {"flipped data", flipped},
      {"trailing bytes", trailing},
      {"first chunk not the header", textFirst},
      {"a text chunk claiming 4 GiB", claiming("tEXt", 0xFFFFFFF0u)},
      {"a text chunk claiming 2 GiB", claiming("zTXt", 0x7FFFFFFFu)},
      {"an eXIf claiming 2 GiB", claiming("eXIf", 0x7FFFFFF0u)},
      {"a chunk klhost skips claiming 4 GiB", claiming("sPLT", 0xFFFFFFF0u)},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const std::string path = dir / "f.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    std::string fromMemory, fromFile;
    FileImage a, b;
    try {
      a = decodeImage(bytes, path);
    } catch (const ImageError& e) {
      fromMemory = e.what();
    }
    try {
      b = readImage(path);
    } catch (const ImageError& e) {
      fromFile = e.what();
    }
    EXPECT_EQ(fromFile, fromMemory);
    // Each file fits in a pipe's buffer: written whole before it is read.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    ASSERT_EQ(write(channel[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(channel[1]);
    const std::string piped = "/dev/fd/" + std::to_string(channel[0]);
    std::string fromPipe;
    FileImage c;
    try {
      c = readImage(piped);
    } catch (const ImageError& e) {
      fromPipe = e.what();
    }
    close(channel[0]);
    EXPECT_EQ(fromPipe.empty() ? "" : fromPipe.substr(piped.size()), fromFile.empty() ? "" : fromFile.substr(path.size()));
    EXPECT_EQ(c.data, a.data);
    if (what == std::string("a text chunk claiming 4 GiB")) {
      EXPECT_EQ(fromFile, path + ": damaged PNG file: a chunk claims 4294967280 bytes, more than a PNG chunk holds (2 GiB)");
    }
    if (what == std::string("first chunk not the header")) {
      EXPECT_EQ(fromFile, path + ": damaged PNG file: it does not start with its header chunk (IHDR)");
    }
    EXPECT_EQ(b.data, a.data);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.depth, a.depth);
  }
}

TEST(ImageFiles, JpegIsEightBitRgbAtHighQualityAndKeepsItsProfile) {
  FileImage im = makeImage(32, 16, 3, 8);
  fillSamples(im, 128);  // flat: survives JPEG nearly exactly
  im.iccProfile.assign(70000, 0);  // longer than one marker holds
  for (size_t i = 0; i < im.iccProfile.size(); ++i) im.iccProfile[i] = uint8_t(i * 7);
  FileImage back = decodeImage(encodeImage(im, FileFormat::Jpeg), "j.jpg");
  EXPECT_EQ(back.iccProfile, im.iccProfile);
  ASSERT_EQ(back.sampleCount(), im.sampleCount());
  for (size_t i = 0; i < im.sampleCount(); ++i) EXPECT_NEAR(back.sample(i), 128, 1);
  FileImage wide = makeImage(4, 4, 4, 16);
  fillSamples(wide, 65535);
  FileImage fromWide = decodeImage(encodeImage(wide, FileFormat::Jpeg), "w.jpg");
  EXPECT_EQ(fromWide.channels, 3);
  EXPECT_NEAR(fromWide.sample(0), 255, 1);
}

TEST(ImageFiles, PngWritesLeaveOutAProfileLibpngRefuses) {
  struct Case {
    const char* what;
    std::vector<uint8_t> profile;
    bool kept;
  };
  std::vector<uint8_t> wrongLength = soundIccProfile();
  wrongLength[3] = 200;
  std::vector<uint8_t> cut = soundIccProfile();
  cut.resize(100);
  std::vector<uint8_t> grey = soundIccProfile();
  std::memcpy(&grey[16], "GRAY", 4);
  std::vector<uint8_t> otherWhite = soundIccProfile();
  otherWhite[70] = 0xF7;  // the illuminant a PNG's profile must have is D50
  const Case cases[] = {
      {"a sound profile", soundIccProfile(), true},
      {"header length 'PPPP'", std::vector<uint8_t>(300, 'P'), false},
      {"header length beyond the bytes", wrongLength, false},
      {"shorter than a header", cut, false},
      {"grey profile on RGB", grey, false},
      {"illuminant other than D50", otherWhite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileImage im = makeImage(5, 3, 3, 8);
    im.iccProfile = c.profile;
    std::string dropped = "left from before";
    FileImage back = decodeImage(encodeImage(im, FileFormat::Png, &dropped), "icc.png");
    EXPECT_EQ(samplesOf(back), samplesOf(im));
    EXPECT_EQ(back.iccProfile, c.kept ? c.profile : std::vector<uint8_t>());
    EXPECT_EQ(dropped.empty(), c.kept) << dropped;
    // JPEG carries whatever came, damaged or not.
    EXPECT_EQ(decodeImage(encodeImage(im, FileFormat::Jpeg, &dropped), "icc.jpg").iccProfile, c.profile);
    EXPECT_TRUE(dropped.empty());
  }
}

TEST(ImageFiles, FormatFollowsTheExtension) {
  EXPECT_EQ(formatOfPath("a/b.PNG"), FileFormat::Png);
  EXPECT_EQ(formatOfPath("x.jpeg"), FileFormat::Jpeg);
  EXPECT_EQ(formatOfPath("x.JPG"), FileFormat::Jpeg);
  EXPECT_THROW(formatOfPath("x.tif"), ImageError);
  EXPECT_THROW(formatOfPath(".png"), ImageError);
}

int filesIn(const std::string& dir) {
  int n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.' || (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."));
  closedir(d);
  return n;
}

// A cancel ends an encode at the very check that asks for it: a PNG's
// before a strip, on one thread or several, and a JPEG's between rows; the
// check is asked again and again meanwhile.
TEST(ImageFiles, ACancelEndsTheEncodeAtTheCheckThatAsksForIt) {
  const FileImage im = makeImage(700, 400, 3, 16);  // several strips
  struct Case {
    const char* what;
    FileFormat format;
    unsigned threads;
    int leastChecks;
  };
  const Case cases[] = {{"PNG on one thread", FileFormat::Png, 1, 5},
                        {"PNG on four threads", FileFormat::Png, 4, 5},
                        {"JPEG", FileFormat::Jpeg, 0, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> calls{0};
    const std::vector<uint8_t> whole = encodeImage(im, c.format, nullptr, c.threads, [&] { return ++calls, false; });
    EXPECT_TRUE(whole == encodeImage(im, c.format, nullptr, c.threads));
    EXPECT_GE(calls.load(), c.leastChecks);
    for (int stopAt : {1, calls.load() / 2, calls.load()}) {
      std::atomic<int> asked{0};
      try {
        encodeImage(im, c.format, nullptr, c.threads, [&] { return ++asked == stopAt; });
        ADD_FAILURE() << "encoded to the end though cancelled at check " << stopAt;
      } catch (const EncodeCancelled&) {
        // Threads that took a strip before the cancel still ask once before their next.
        EXPECT_GE(asked.load(), stopAt);
        EXPECT_LE(asked.load(), stopAt + int(c.threads));
      }
    }
  }
}

TEST(ImageFiles, WritesAreAtomic) {
  kltest::TempDir dir;
  const std::string target = dir / "out.png";
  writeFileAtomically(target, {1, 2, 3});
  writeFileAtomically(target, {4, 5});
  std::ifstream in(target, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, std::string("\x04\x05"));
  EXPECT_EQ(filesIn(dir.path()), 1);  // no temporary file left
  // A target that cannot be replaced (a folder) leaves nothing behind.
  mkdir((dir / "sub").c_str(), 0700);
  EXPECT_THROW(writeFileAtomically(dir / "sub", {1}), ImageError);
  EXPECT_EQ(filesIn(dir.path()), 2);
  EXPECT_THROW(writeFileAtomically(dir / "missing/out.png", {1}), ImageError);
  // The temporary name stays within the longest name a folder entry takes.
  const std::string longest = std::string(NAME_MAX - 4, 'n') + ".png";
  std::string tmp = temporaryPathFor(dir / longest);
  EXPECT_EQ(tmp.compare(0, dir.path().size() + 2, dir.path() + "/."), 0) << tmp;
  EXPECT_LE(tmp.size() - dir.path().size() - 1, size_t(NAME_MAX)) << tmp;
  writeFileAtomically(dir / longest, {7});
  EXPECT_EQ(filesIn(dir.path()), 3);
}

// A folder renamed after the temporary was made in it: the write, the
// commit, the removal of a file never committed and a signal's removal of
// what is held all happen in the folder where it went.
TEST(ImageFiles, PendingFilesFollowTheirFolderWhenItMoves) {
  kltest::TempDir dir;
  const std::string from = dir / "from", to = dir / "to";
  auto moved = [&](const std::function<void(PendingFile&)>& then) {
    mkdir(from.c_str(), 0700);
    {
      PendingFile file(from + "/out.png");
      EXPECT_EQ(std::rename(from.c_str(), to.c_str()), 0);
      then(file);
    }
    const int left = filesIn(to);
    std::remove((to + "/out.png").c_str());
    rmdir(to.c_str());
    return left;
  };
  EXPECT_EQ(moved([&](PendingFile& f) {
              f.write({1, 2});
              f.commit();
              std::ifstream in(to + "/out.png", std::ios::binary);
              const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
              EXPECT_EQ(content, std::string("\x01\x02"));
            }),
            1);
  EXPECT_EQ(moved([](PendingFile& f) { f.write({1}); }), 0);
  EXPECT_EQ(moved([&](PendingFile&) {
              removeHeldTemporaries();
              EXPECT_EQ(filesIn(to), 0);
            }),
            0);
}

// An allocation failure is the watch's until the next step begins; the
// watch's new-handler lets the allocation fail as it would have, and the
// handler before it comes back when the watch ends.
// An exit while a guard lives ends with 1 before any exit handler
// registered after the guard's (by atexit, or by a static object's first
// use, as a window framework registers its clean-up) can run, and says the
// step, the exit's own status and, only after a thread could not be
// created for want of memory, that cause; a file name's control characters
// show as '?'. Once no guard lives, the exit runs them as usual. Each case
// runs in a child of its own, whose exit handlers these are.
TEST(ExitGuards, TheGuardsHandlerRunsBeforeEveryHandlerRegisteredAfterIt) {
  TempDir dir;
  const std::string ran = dir / "ran";
  static std::string marker;
  marker = ran;
  struct Case {
    const char* name;
    bool guardAlive;
    int exitWith;
    bool threadFails;  // a thread that cannot get its stack, before the exit
    int status;
    bool handlersRun;
    std::string text;  // on standard error; "" for none
  };
  const Case cases[] = {
      {"guard alive", true, 3, false, 1, false, "klhost: in?[31m.png: cannot filter the image: a library of the plug-in "
                                               "ended the program (exit status 3), no output written\n"},
      {"guard alive, a thread failed", true, 1, true, 1, false,
       unexpectedExitText("in?[31m.png", "filter the image", 1, true)},
      {"guard gone", false, 0, false, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(ran.c_str());
    const std::string err = dir / "err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(e, STDERR_FILENO);
      {
        std::optional<ExitGuard> guard(std::in_place, "in\x1b[31m.png", "filter the image");
        if (!c.guardAlive) guard.reset();
        std::atexit([] { std::ofstream(marker, std::ios::app) << "atexit "; });
        struct Registered {
          ~Registered() { std::ofstream(marker, std::ios::app) << "static "; }
        };
        static Registered once;  // registered at its first use, here
        (void)once;
        if (c.threadFails) {
          pthread_attr_t huge;
          pthread_attr_init(&huge);
          pthread_attr_setstacksize(&huge, size_t(1) << 50);  // more than an address space gives
          pthread_t thread;
          if (pthread_create(&thread, &huge, [](void*) -> void* { return nullptr; }, nullptr) == 0) _exit(99);
        }
        std::exit(c.exitWith);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(kltest::exists(ran), c.handlersRun);
    if (c.handlersRun) {
      EXPECT_EQ(kltest::slurp(ran), "static atexit ");  // newest first
    }
    EXPECT_EQ(kltest::slurp(err), c.text);
  }
}

TEST(MemoryWatch, EachStepJudgesOnlyItsOwnFailures) {
  const std::new_handler before = std::get_new_handler();
  {
    MemoryWatch memory;
    EXPECT_FALSE(memory.ranOut());
    testRecoveredAllocationFailure();
    EXPECT_TRUE(memory.ranOut());
    memory.restart();
    EXPECT_FALSE(memory.ranOut());
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    EXPECT_TRUE(memory.ranOut());
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

// A run hands an 8-bit RGB file's samples to the host without a copy and
// takes the host's image back whole: the file written is the one the copying
// route gives, for every layout.
TEST(HostImages, MovedSamplesComeBackAsCopiedOnesDo) {
  for (int channels : {3, 4})
    for (int depth : {8, 16}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(depth) + " bits");
      const FileImage src = makeImage(7, 5, channels, depth);
      const host::Rect16 rect{1, 2, 4, 6};
      host::HostImage copied = toHostImage(src);
      FileImage moving = src;
      host::HostImage moved = moveToHostImage(moving);
      EXPECT_EQ(moved.data, copied.data);
      EXPECT_EQ(moving.data.empty(), channels == 3 && depth == 8);
      // The filter's work: the rectangle's colour samples changed.
      for (host::HostImage* h : {&copied, &moved})
        for (int32_t y = rect.top; y < rect.bottom; ++y)
          for (int32_t x = rect.left; x < rect.right; ++x)
            for (int c = 0; c < 3; ++c) h->setSample(x, y, c, uint32_t(x * 7 + y * 3 + c) % 200);
      const FileImage viaCopy = fromHostImage(src, copied, rect);
      const FileImage viaMove = fromHostImage(std::move(moving), std::move(moved), rect);
      EXPECT_EQ(viaMove.data, viaCopy.data);
      EXPECT_EQ(samplesOf(viaMove).size(), samplesOf(src).size());
    }
}

TEST(HostImages, OnlyTheFilteredRectangleComesBack) {
  FileImage src = makeImage(6, 4, 4, 16);
  host::HostImage h = toHostImage(src);
  EXPECT_EQ(h.depth, 16);
  EXPECT_EQ(h.planes, 4);
  EXPECT_EQ(h.sample(2, 1, 0), fileToHost16(src.at(2, 1, 0)));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c) h.setSample(x, y, c, 32768);
  FileImage out = fromHostImage(src, h, {1, 2, 3, 5});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c) {
        bool inside = y >= 1 && y < 3 && x >= 2 && x < 5 && c < 3;
        EXPECT_EQ(out.at(x, y, c), inside ? 65535 : src.at(x, y, c)) << x << "," << y << "," << c;
      }
}

TEST(Results, CodesReadAsText) {
  EXPECT_EQ(describeResult(host::kReportErrorStringErr, "Cannot load klidravel20.dll"), "Cannot load klidravel20.dll");
  EXPECT_EQ(describeResult(host::kUserCanceledErr, ""), "cancelled");
  EXPECT_EQ(describeResult(1234, ""), "the plug-in reported error 1234");
}

}  // namespace
