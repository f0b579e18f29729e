// Image files whose headers claim far more than their data holds: each is
// refused as damaged in a child process under an address-space cap, while
// its memory stays far below the cap; and the decoder's ways around such
// claims (interlaced passes stored as they arrive, chunks klhost does not
// read skipped unread) keep sound files as they were. Small files that would
// cost minutes (scans that code the image again, image data that goes on
// after the last row) are answered within a time budget, and a cancel ends
// any read at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <png.h>

#include "tests/klhost/hostile_images.h"
#include "tests/klhost/image_fixtures.h"
#include "tests/platform/win/temp_dir.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/images/jpeg_read_guard.h"
#include "tools/klhost/images/jpeg_scan_data.h"

namespace {

using namespace klhost;

// A field of /proc/self/status in kB ("VmSize", "VmPeak", "VmHWM"); -1 if missing.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

struct ChildDecode {
  std::string message;       // the refusal, "accepted as W x H", or empty: the child did not report
  long addressSpaceKb = -1;  // the most address space the decoding added
  long residentKb = -1;      // the most resident memory it added
  double seconds = 0;        // from the start of the child to its end
};

// Runs `decode` in a child whose address space may grow by `headroom`
// bytes at most (no cap under AddressSanitizer, whose shadow memory needs
// more address space than any such cap) and which is ended after
// `timeLimit` seconds (0: never), and says how it ended, how much the child
// grew and how long it took.
ChildDecode decodeInCappedChild(const std::function<FileImage()>& decode, rlim_t headroom, unsigned timeLimit = 0) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (timeLimit) alarm(timeLimit);
    close(channel[0]);
#ifndef __SANITIZE_ADDRESS__
    const rlim_t cap = rlim_t(statusKb("VmSize")) * 1024 + headroom;
    struct rlimit limit {cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
#else
    (void)headroom;
#endif
    // A child's peaks start at its own size.
    const long addressSpace = statusKb("VmSize"), resident = statusKb("VmRSS");
    std::string message;
    try {
      const FileImage im = decode();
      message = "accepted as " + std::to_string(im.width) + " x " + std::to_string(im.height);
    } catch (const ImageError& e) {
      message = e.what();
    } catch (const std::exception& e) {
      message = std::string("not an ImageError: ") + e.what();
    }
    const std::string report = std::to_string(statusKb("VmPeak") - addressSpace) + " " +
                               std::to_string(statusKb("VmHWM") - resident) + "\n" + message;
    const bool sent = write(channel[1], report.data(), report.size()) == ssize_t(report.size());
    _exit(sent ? 0 : 124);
  }
  close(channel[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(channel[0], buf, sizeof buf)) > 0) report.append(buf, size_t(n));
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ChildDecode r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t split = report.find('\n');
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || split == std::string::npos) return r;
  std::sscanf(report.c_str(), "%ld %ld", &r.addressSpaceKb, &r.residentKb);
  r.message = report.substr(split + 1);
  return r;
}

TEST(HostileFiles, ClaimsBeyondTheDataAreRefusedFarBelowAnAddressSpaceCap) {
  const rlim_t headroom = rlim_t(1) << 30;
  const long boundKb = long(headroom / 16 / 1024);  // "far below": a sixteenth of the cap
  struct Case {
    std::string what;
    std::vector<uint8_t> file;
    std::string refusal;  // part of the expected message
    long boundKb = 0;     // how far below the cap it stays; 0: a sixteenth of it
  };
  std::vector<Case> cases = {
      // 16 KB of data for a 537 MB picture: its packed bits fit, decoded they do not.
      {"interlaced palette image of 32767 x 4096", kltest::interlacedPaletteClaim(32767, 4096, 16384),
       "f: damaged PNG file: Not enough image data"},
  };
  for (const char* chunk : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "eXIf"})
    cases.push_back({std::string(chunk) + " chunk claiming 256 MiB of a 44-byte file",
                     kltest::chunkLongerThanFile(chunk, 256u << 20),
                     "f: damaged PNG file: the file ends too early (truncated)"});
  // The chunks whose metadata klhost reads, and text chunks of other
  // keywords, which it skips unread, claiming less than libpng's limit of
  // 8 MB a chunk (which libpng would take before it reads a byte of them)
  // but more than the file holds: refused without taking it.
  const std::pair<const char*, const char*> keyed[] = {
      {"tEXt", "Comment"},
      {"zTXt", "Description"},
      {"eXIf", ""},
      {"iTXt", "XML:com.adobe.xmp"},
      {"zTXt", "XML:com.adobe.xmp"},
      {"tEXt", "XML:com.adobe.xmp"},
      {"zTXt", "Raw profile type xmp"},
      {"zTXt", "Raw profile type exif"},
      {"tEXt", "Raw profile type APP1"},
      {"zTXt", "Raw profile type iptc"},
      {"zTXt", "Raw profile type 8bim"},
  };
  // Well below the claim; under AddressSanitizer the pages of code the
  // decode faults in and the allocator's own take about 2 MB already.
#ifdef __SANITIZE_ADDRESS__
  const long keyedBoundKb = 3072;
#else
  const long keyedBoundKb = 2048;
#endif
  for (const auto& [chunk, keyword] : keyed)
    cases.push_back({std::string(chunk) + " " + keyword + " chunk claiming 7 MB of a short file",
                     kltest::keyedChunkLongerThanFile(chunk, keyword, 7000000),
                     "f: damaged PNG file: the file ends too early (truncated)", keyedBoundKb});
  // Flat 16 x 16 JPEGs whose frames claim far more; comments, which carry no
  // blocks, make some as long as the claim's blocks would need.
  struct JpegClaim {
    const char* coding;
    JpegCoding code;
    uint16_t w, h;
    size_t comments;
  };
  for (JpegClaim j : {JpegClaim{"arithmetic", JpegCoding::Arithmetic, 32767, 32767, 0},
                      {"arithmetic", JpegCoding::Arithmetic, 4000, 3000, 0},
                      {"arithmetic", JpegCoding::Arithmetic, 4000, 3000, 65533},
                      {"arithmetic", JpegCoding::Arithmetic, 8000, 8000, 188 << 10},
                      {"baseline Huffman", JpegCoding::Baseline, 4000, 3000, 65533},
                      {"progressive Huffman", JpegCoding::Progressive, 8000, 8000, 188 << 10}}) {
    const std::string size = std::to_string(j.w) + " x " + std::to_string(j.h);
    cases.push_back({std::string(j.coding) + " flat 16 x 16 JPEG claiming " + size + " with " +
                         std::to_string(j.comments) + " bytes of comments",
                     kltest::jpegClaim(j.code, 16, 16, j.w, j.h, j.comments),
                     "f: damaged JPEG file: " + size + " pixels claimed, but the file's image data is too short for them"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " (" + std::to_string(c.file.size()) + " bytes)");
    const ChildDecode r = decodeInCappedChild([&c] { return decodeImage(c.file, "f"); }, headroom);
    EXPECT_NE(r.message.find(c.refusal), std::string::npos) << r.message;
    EXPECT_GE(r.residentKb, 0);
    EXPECT_LT(r.residentKb, c.boundKb ? c.boundKb : boundKb);
#ifndef __SANITIZE_ADDRESS__  // whose allocator reserves address space of its own
    EXPECT_LT(r.addressSpaceKb, c.boundKb ? c.boundKb : boundKb);
#endif
  }
}

// The bundled photograph at 3000 x 2000 pixels, interpolated, as a camera
// might have taken it: every JPEG coding of it reads at its size, with
// comments or without (the bound on blocks refuses no sound file).
TEST(HostileFiles, LargeSoundJpegsReadInEveryCoding) {
  const FileImage photo = readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png");
  const unsigned w = 3000, h = 2000;
  std::vector<uint8_t> large(size_t(w) * h * 3);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const double fx = (x + 0.5) * photo.width / w - 0.5, fy = (y + 0.5) * photo.height / h - 0.5;
      const int x0 = std::max(0, int(fx)), y0 = std::max(0, int(fy));
      const int x1 = std::min(photo.width - 1, x0 + 1), y1 = std::min(photo.height - 1, y0 + 1);
      const double ax = std::max(0.0, fx - x0), ay = std::max(0.0, fy - y0);
      for (int c = 0; c < 3; ++c) {
        const double top = photo.at(x0, y0, c) * (1 - ax) + photo.at(x1, y0, c) * ax;
        const double bottom = photo.at(x0, y1, c) * (1 - ax) + photo.at(x1, y1, c) * ax;
        large[(size_t(y) * w + x) * 3 + size_t(c)] = uint8_t(top * (1 - ay) + bottom * ay + 0.5);
      }
    }
  for (JpegCoding coding : {JpegCoding::Baseline, JpegCoding::Progressive, JpegCoding::Arithmetic}) {
    const std::vector<uint8_t> file = libjpegFile(large, w, h, 3, JCS_RGB, coding);
    for (size_t comments : {size_t(0), size_t(188) << 10}) {
      SCOPED_TRACE("coding " + std::to_string(int(coding)) + ", " + std::to_string(comments) + " bytes of comments");
      const FileImage im = decodeImage(kltest::withComments(file, comments), "large.jpg");
      EXPECT_EQ(im.width, int32_t(w));
      EXPECT_EQ(im.height, int32_t(h));
      EXPECT_TRUE(im.samplesFitShape());
    }
  }
}

// Each file below is answered in well under a second (a few seconds under
// AddressSanitizer on two busy cores); decoded in full, each takes from 20
// seconds to hours.
constexpr unsigned kBudgetSeconds = 10;
const rlim_t kTimedHeadroom = rlim_t(1) << 30;

// Small arithmetic-coded JPEGs whose frames claim far more and whose scans
// code the image again and again, each repeat data enough for its share of
// the claim: a repeat is refused before its data is decoded (decoded, each
// costs a pass over all the blocks of its component). Scans that each code
// a bit of their own are read up to the 500th and up to the block decodes
// a 500-scan 50 Mpx photograph takes; past either the file is refused at
// once, as beyond klhost's limits rather than as damaged. A file of
// hundreds of small scans within both reads as its form with a scan a
// component.
TEST(HostileFiles, ScansThatCodeTheImageAgainAreRefusedWithinATimeBudget) {
  struct Case {
    std::string what;
    std::vector<uint8_t> file;
    std::string answer;
  };
  using kltest::bitByBitScans;
  const std::pair<int, int> smallChroma = {4, 2};  // a chroma component a tenth of the blocks
  const std::string damaged = "f: damaged JPEG file: ", beyond = "f: JPEG file beyond klhost's limits: ";
  // 500 scans of a grey picture's every bit, its frame then claiming a
  // picture whose scans decode more blocks than a 500-scan 50 Mpx
  // photograph's; noise makes its data enough for a bit a block.
  const unsigned side = 720;
  const uint16_t claimed = 7600;
  std::vector<uint8_t> noise(size_t(side) * side);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  const std::vector<uint8_t> costly = kltest::withFrameSize(
      libjpegFile(noise, side, side, 1, JCS_GRAYSCALE, JpegCoding::Arithmetic,
                  kltest::greyBitScans([](int k) { return k > 0 && k <= 52 ? 8 : 7; })),
      claimed, claimed);
  const uint64_t claimedBlocks = uint64_t(claimed / 8) * (claimed / 8);
  ASSERT_GE(jpegScansOf(costly.data(), costly.size()).entropyCodedBytes, claimedBlocks / 8);
  ASSERT_GT(claimedBlocks * 500, kMaxJpegBlockDecodes);
  // The repeats' headers then naming the bits of a refinement, which a
  // sequential frame's scans do not have.
  std::vector<uint8_t> refinementHeaders = kltest::repeatedScanJpeg(kltest::scanPerComponent(), 0, 900, 6000, 6000);
  for (int scan = 1; scan <= 900; ++scan) {
    const size_t at = kltest::scanBounds(refinementHeaders, scan).first;
    refinementHeaders[at + 1 + (size_t(refinementHeaders[at + 2]) << 8 | refinementHeaders[at + 3])] = 0x10;
  }
  const Case cases[] = {
      {"sequential, the first component's scan 900 times more, claiming 6000 x 6000",
       kltest::repeatedScanJpeg(kltest::scanPerComponent(), 0, 900, 6000, 6000),
       damaged + "scan 2 codes again what an earlier scan coded"},
      {"the same, the repeats' headers naming a refinement's bits", refinementHeaders,
       damaged + "scan 2 codes again what an earlier scan coded"},
      {"progressive, the first component's AC scan 600 times more, claiming 5000 x 5000",
       kltest::repeatedScanJpeg(kltest::spectralScans(), 1, 600, 5000, 5000),
       damaged + "scan 3 codes again what an earlier scan coded"},
      {"progressive, 507 scans each coding a bit of a small chroma's", kltest::noiseJpeg(bitByBitScans(1, 7), 64, smallChroma),
       beyond + "more than 500 scans, the most klhost reads"},
      {"progressive, 500 scans each coding a bit of a grey picture, claiming 7600 x 7600", costly,
       beyond + "its scans decode more than 415 million blocks, the most klhost decodes (500 scans of a 50 Mpx "
                "photograph)"},
      {"progressive, 381 scans each coding a bit of the luma's", kltest::noiseJpeg(bitByBitScans(0, 5)),
       "accepted as 16 x 16"},
      {"progressive, 444 scans each coding a bit of a small chroma's", kltest::noiseJpeg(bitByBitScans(1, 6), 64, smallChroma),
       "accepted as 64 x 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " (" + std::to_string(c.file.size()) + " bytes)");
    const ChildDecode r = decodeInCappedChild([&c] { return decodeImage(c.file, "f"); }, kTimedHeadroom, kBudgetSeconds);
    EXPECT_NE(r.message.find(c.answer), std::string::npos) << (r.message.empty() ? "no answer in time" : r.message);
    EXPECT_LT(r.seconds, kBudgetSeconds);
  }
  const FileImage bits = decodeImage(kltest::noiseJpeg(bitByBitScans(1, 6), 64, smallChroma), "bits.jpg");
  const FileImage plain = decodeImage(kltest::noiseJpeg(kltest::scanPerComponent(), 64, smallChroma), "plain.jpg");
  EXPECT_TRUE(bits.data == plain.data);
}

// A part of the bundled photograph, grey or in colour.
std::vector<uint8_t> photoSamples(int32_t w, int32_t h, int components) {
  const FileImage photo = readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png");
  std::vector<uint8_t> samples;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (components == 1) {
        samples.push_back(uint8_t((photo.at(x, y, 0) * 3 + photo.at(x, y, 1) * 5 + photo.at(x, y, 2) * 2 + 5) / 10));
        continue;
      }
      for (int c = 0; c < 3; ++c) samples.push_back(uint8_t(photo.at(x, y, c)));
    }
  return samples;
}

// Sound progressive files of many scans as libjpeg's encoder writes them,
// each coefficient bit coded once and each scan over a whole component:
// read as the same picture in one sequential scan. Up to 500 scans, however
// often they pass over the image's blocks; the 501st scan is refused as a
// limit, not as damage.
TEST(HostileFiles, SoundJpegsOfManyScansReadAsTheirOneScanForm) {
  using kltest::greyBitScans;
  struct Case {
    const char* what;
    int components;  // 1: grey, 3: colour 4:2:0
    bool flat;
    JpegCoding coding;
    std::vector<jpeg_scan_info> script;
    uint64_t scans;
  };
  // The DC in two steps, then a scan for each AC coefficient: within
  // cjpeg's 100 scans, 65 passes over the blocks.
  const auto dcInTwoSteps = greyBitScans([](int k) { return k == 0 ? 2 : 1; });
  const auto inSevenBits = greyBitScans([](int) { return 7; });
  const Case cases[] = {
      {"grey, 65 scans, Huffman", 1, false, JpegCoding::Progressive, dcInTwoSteps, 65},
      {"grey, 65 scans, arithmetic", 1, false, JpegCoding::Arithmetic, dcInTwoSteps, 65},
      {"colour 4:2:0, 100 scans, each luma coefficient in two bits", 3, false, JpegCoding::Progressive,
       kltest::lumaInTwoBitsScans(), 100},
      {"grey, 448 scans, every coefficient in seven bits", 1, false, JpegCoding::Progressive, inSevenBits, 448},
      {"flat grey, 448 scans, every coefficient in seven bits", 1, true, JpegCoding::Progressive, inSevenBits, 448},
      {"grey, 500 scans", 1, false, JpegCoding::Arithmetic,
       greyBitScans([](int k) { return k > 0 && k <= 52 ? 8 : 7; }), 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t w = c.flat ? 640 : 96, h = c.flat ? 480 : 64;
    const J_COLOR_SPACE space = c.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    const std::vector<uint8_t> samples =
        c.flat ? std::vector<uint8_t>(size_t(w) * size_t(h), 97) : photoSamples(w, h, c.components);
    const std::vector<uint8_t> file = libjpegFile(samples, unsigned(w), unsigned(h), c.components, space, c.coding, c.script);
    ASSERT_EQ(jpegScansOf(file.data(), file.size()).count, c.scans);
    const FileImage many = decodeImage(file, "many.jpg");
    const FileImage one =
        decodeImage(libjpegFile(samples, unsigned(w), unsigned(h), c.components, space, JpegCoding::Baseline), "one.jpg");
    EXPECT_EQ(many.width, w);
    EXPECT_TRUE(many.data == one.data);
  }
  const std::vector<uint8_t> tooMany = libjpegFile(photoSamples(96, 64, 1), 96, 64, 1, JCS_GRAYSCALE,
                                                   JpegCoding::Progressive,
                                                   greyBitScans([](int k) { return k > 0 && k <= 53 ? 8 : 7; }));
  ASSERT_EQ(jpegScansOf(tooMany.data(), tooMany.size()).count, 501u);
  try {
    decodeImage(tooMany, "f");
    ADD_FAILURE() << "501 scans read";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "f: JPEG file beyond klhost's limits: more than 500 scans, the most klhost reads (a sound file has about "
              "ten)");
  }
}

// A 16 x 16 PNG whose one zlib stream goes on after the rows with zeros:
// 8 GiB of them in 8 MB (inflated to its end: about 20 s), or without end
// from a pipe (to the 2 GiB input cap: hours). Refused once 16 KB of the
// data after the rows are read, from a file and from a pipe; a stream that
// ends within that reads as the image.
TEST(HostileFiles, ImageDataAfterTheLastPngRowIsRefusedWithinATimeBudget) {
  const kltest::PngWithDataTail png = kltest::pngWithDataTail();
  kltest::TempDir dir;
  auto save = [&dir](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return dir / name;
  };
  const std::vector<uint8_t> short1 = png.file(1), long8k = png.file(8192);
  const std::string shortFile = save("short.png", short1), longFile = save("long.png", long8k);
  // A writer of `bytes` into a pipe, and then of units without end unless
  // `ends`; it goes when its reader does.
  pid_t writer = -1;
  auto piped = [&](const std::vector<uint8_t>& bytes, bool ends) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    writer = fork();
    if (writer == 0) {
      close(fds[0]);
      signal(SIGPIPE, SIG_DFL);
      bool sent = write(fds[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
      while (sent && !ends) sent = write(fds[1], png.unit.data(), png.unit.size()) == ssize_t(png.unit.size());
      _exit(0);
    }
    close(fds[1]);
    return "/dev/fd/" + std::to_string(fds[0]);
  };
  struct Case {
    std::string what;
    std::function<std::string()> input;
    std::string answer;
  };
  const std::string refusal = ": damaged PNG file: its compressed image data goes on after the last row";
  const Case cases[] = {
      {"8 GiB of zeros after the rows, from a file", [&] { return longFile; }, longFile + refusal},
      {"zeros without end after the rows, from a pipe", [&] { return piped(png.head, false); }, refusal},
      {"1 MiB of zeros after the rows, from a file", [&] { return shortFile; }, "accepted as 16 x 16"},
      {"1 MiB of zeros after the rows, from a pipe", [&] { return piped(short1, true); }, "accepted as 16 x 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = c.input();
    const ChildDecode r = decodeInCappedChild([&input] { return readImage(input); }, kTimedHeadroom, kBudgetSeconds);
    if (writer > 0) {
      close(std::stoi(input.substr(std::strlen("/dev/fd/"))));
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
      writer = -1;
    }
    EXPECT_NE(r.message.find(c.answer), std::string::npos) << (r.message.empty() ? "no answer in time" : r.message);
    EXPECT_LT(r.seconds, kBudgetSeconds);
  }
  const FileImage im = readImage(shortFile);
  ASSERT_TRUE(im.samplesFitShape());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(im.at(x, y, c), uint8_t((x * 3 + c) * 5 + y * 16));
}

// A cancel ends a read at the very check that asks for it, in every decoder
// and from memory or a file, and the check is asked again and again while
// an image is read.
TEST(HostileFiles, ACancelEndsTheReadAtTheCheckThatAsksForIt) {
  const FileImage noise = imageFrom(300, 200, 3, 8, [](int32_t x, int32_t y, int c) {
    return (uint32_t(x * 3 + c) * 2654435761u ^ uint32_t(y) * 40503u) >> 11 & 255u;
  });
  const std::vector<uint8_t> samples(noise.data.begin(), noise.data.end());
  kltest::TempDir dir;
  writeImage(dir / "noise.png", noise, FileFormat::Png);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: the saved PNG, read from its file
  };
  const Case cases[] = {
      {"PNG", encodeImage(noise, FileFormat::Png)},
      {"interlaced PNG", adam7Png(noise)},
      {"PNG from a file", {}},
      {"baseline JPEG", libjpegFile(samples, 300, 200, 3, JCS_RGB, JpegCoding::Baseline)},
      {"progressive JPEG", libjpegFile(samples, 300, 200, 3, JCS_RGB, JpegCoding::Progressive)},
      {"arithmetic JPEG, a scan a component",
       libjpegFile(samples, 300, 200, 3, JCS_RGB, JpegCoding::Arithmetic, kltest::scanPerComponent())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = [&](const ReadCancelCheck& check) {
      return c.file.empty() ? readImage(dir / "noise.png", check) : decodeImage(c.file, "f", check);
    };
    int calls = 0;
    const FileImage whole = read([&calls] { return ++calls, false; });
    EXPECT_TRUE(whole.samplesFitShape());
    EXPECT_GE(calls, 10);
    for (int stopAt : {1, calls / 2, calls}) {
      int asked = 0;
      try {
        read([&] { return ++asked == stopAt; });
        ADD_FAILURE() << "read to the end though cancelled at check " << stopAt;
      } catch (const ReadCancelled& e) {
        EXPECT_EQ(asked, stopAt);
        EXPECT_NE(std::string(e.what()).find(": reading cancelled"), std::string::npos) << e.what();
      }
    }
  }
}

// A PNG of random packed pixels written by libpng, interlaced or not.
std::vector<uint8_t> packedPng(uint32_t w, uint32_t h, int bitDepth, int colourType, bool adam7) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  writePngInto(png, &out);
  png_set_IHDR(png, info, w, h, bitDepth, colourType, adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[2] = {{10, 20, 30}, {200, 100, 50}};
  png_byte alpha[1] = {0};
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, colours, 2);
    png_set_tRNS(png, info, alpha, 1, nullptr);
  }
  png_write_info(png, info);
  if (adam7) png_set_interlace_handling(png);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> pixels(rowBytes * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 2654435761u) >> 13);
  std::vector<png_bytep> rows(h);
  for (uint32_t y = 0; y < h; ++y) rows[y] = pixels.data() + y * rowBytes;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Interlaced files give what their plain forms give, in every layout the
// decoder expands and at sizes where some passes are empty.
TEST(HostileFiles, InterlacedPassesWeaveIntoThePlainPicture) {
  struct Layout {
    int bitDepth, colourType;
  };
  for (Layout l : {Layout{1, PNG_COLOR_TYPE_PALETTE}, Layout{2, PNG_COLOR_TYPE_GRAY}, Layout{8, PNG_COLOR_TYPE_GRAY_ALPHA},
                   Layout{8, PNG_COLOR_TYPE_RGB}, Layout{16, PNG_COLOR_TYPE_RGB_ALPHA}})
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {1, 9}, {5, 1}, {3, 2}, {9, 17}, {33, 7}}) {
      SCOPED_TRACE(std::to_string(l.bitDepth) + "-bit colour type " + std::to_string(l.colourType) + ", " +
                   std::to_string(w) + " x " + std::to_string(h));
      const FileImage plain = decodeImage(packedPng(w, h, l.bitDepth, l.colourType, false), "plain.png");
      const FileImage woven = decodeImage(packedPng(w, h, l.bitDepth, l.colourType, true), "adam7.png");
      EXPECT_EQ(woven.channels, plain.channels);
      EXPECT_EQ(woven.depth, plain.depth);
      EXPECT_TRUE(woven.data == plain.data);
    }
}

// The chunks skipped unread change nothing a sound file gives: its samples
// and a large ICC profile come back as from the same file without them.
TEST(HostileFiles, SkippedChunksLeaveSamplesAndProfileAsTheyWere) {
  std::vector<uint8_t> profile = soundIccProfile();
  profile.resize(size_t(1) << 20);
  for (size_t i = 400; i < profile.size(); ++i) profile[i] = uint8_t((i * 40503u) >> 7);
  for (int i = 0; i < 4; ++i) profile[size_t(i)] = uint8_t(profile.size() >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) profile[140 + size_t(i)] = uint8_t((profile.size() - 144) >> (24 - 8 * i));
  const FileImage im = imageFrom(23, 9, 3, 8, [](int32_t x, int32_t y, int c) { return (x * 7 + y * 13 + c * 50) % 256; });

  auto write = [&](bool withChunks) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    writePngInto(png, &out);
    png_set_IHDR(png, info, 23, 9, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, "large", 0, profile.data(), png_uint_32(profile.size()));
    std::string words(200000, 'w');
    png_text text[2] = {};
    text[0].compression = PNG_TEXT_COMPRESSION_NONE, text[0].key = const_cast<char*>("Comment");
    text[1].compression = PNG_TEXT_COMPRESSION_zTXt, text[1].key = const_cast<char*>("Description");
    for (png_text& t : text) t.text = words.data(), t.text_length = words.size();
    png_byte exif[6] = {'M', 'M', 0, 42, 0, 8};
    png_sPLT_entry entries[1] = {{1, 2, 3, 4, 5}};
    png_sPLT_t palette = {const_cast<char*>("suggested"), 8, entries, 1};
    if (withChunks) {
      png_set_text(png, info, text, 2);
      png_set_eXIf_1(png, info, 6, exif);
      png_set_sPLT(png, info, &palette, 1);
    }
    png_write_info(png, info);
    for (int32_t y = 0; y < 9; ++y) png_write_row(png, im.data.data() + size_t(y) * 23 * 3);
    if (withChunks) png_set_text(png, info, text, 1);  // once more after the image data
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
  };
  const FileImage with = decodeImage(write(true), "with.png");
  const FileImage without = decodeImage(write(false), "without.png");
  EXPECT_TRUE(with.data == im.data);
  EXPECT_TRUE(without.data == im.data);
  EXPECT_EQ(with.iccProfile, profile);
  EXPECT_EQ(without.iccProfile, profile);
}

}  // namespace
