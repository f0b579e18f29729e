// PNG image data deflated in strips: files that read back as they were
// written, the same bytes for any number of threads, a zlib stream that
// inflates to the filtered rows, and failures reported as image errors.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/klhost/image_fixtures.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/images/png_deflate.h"

namespace {

using namespace klhost;

// Smooth ramps with noise in the low bits, so that deflate finds matches and
// literals, and the two bytes of a 16-bit sample differ.
FileImage rampedImage(int32_t w, int32_t h, int channels, int depth) {
  return imageFrom(w, h, channels, depth, [depth](int32_t x, int32_t y, int c) {
    const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(c) * 97u) >> 28;
    const uint32_t ramp = uint32_t(x / 3 + y / 2 + c * 40) & 0xFF;
    return depth == 8 ? (ramp + noise) & 0xFF : (ramp << 8 | (ramp + noise * 9)) & 0xFFFF;
  });
}

size_t pngRowBytes(const FileImage& im) { return size_t(im.width) * size_t(im.channels) * size_t(im.depth / 8); }

// The rows as a PNG holds them before deflate: each behind the Up filter's
// byte, minus the row above (none above the first), samples big-endian.
std::vector<uint8_t> upFilteredRows(const FileImage& im) {
  const size_t rowBytes = pngRowBytes(im);
  std::vector<uint8_t> plain, out;
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x)
      for (int c = 0; c < im.channels; ++c) {
        if (im.depth == 16) plain.push_back(uint8_t(im.at(x, y, c) >> 8));
        plain.push_back(uint8_t(im.at(x, y, c)));
      }
  for (size_t y = 0; y < size_t(im.height); ++y) {
    out.push_back(2);
    for (size_t i = 0; i < rowBytes; ++i)
      out.push_back(uint8_t(plain[y * rowBytes + i] - (y ? plain[(y - 1) * rowBytes + i] : 0)));
  }
  return out;
}

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// The chunks behind the signature, each checked against its CRC-32.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<Chunk> chunks;
  if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
    ADD_FAILURE() << "no PNG signature";
    return chunks;
  }
  for (size_t at = 8; at < file.size();) {
    if (file.size() - at < 12 || file.size() - at - 12 < bigEndian32(&file[at])) {
      ADD_FAILURE() << "a chunk runs past the end at " << at;
      break;
    }
    const size_t n = bigEndian32(&file[at]);
    const uint8_t* typeAndData = &file[at + 4];
    EXPECT_EQ(crc32(0, typeAndData, uInt(n + 4)), bigEndian32(typeAndData + 4 + n)) << "CRC at " << at;
    chunks.push_back({std::string(reinterpret_cast<const char*>(typeAndData), 4),
                      std::vector<uint8_t>(typeAndData + 4, typeAndData + 4 + n)});
    at += 12 + n;
  }
  return chunks;
}

// Checks the file's chunk order (the `header` chunks, IDAT only, then an
// empty IEND) and returns its image data inflated with zlib.
std::vector<uint8_t> inflatedImageData(const std::vector<uint8_t>& file, const std::vector<std::string>& header,
                                       size_t expectedBytes) {
  const std::vector<Chunk> chunks = chunksOf(file);
  size_t i = 0;
  for (const std::string& type : header) EXPECT_TRUE(i < chunks.size() && chunks[i++].type == type) << type;
  std::vector<uint8_t> stream;
  const size_t firstData = i;
  for (; i < chunks.size() && chunks[i].type == "IDAT"; ++i)
    stream.insert(stream.end(), chunks[i].data.begin(), chunks[i].data.end());
  EXPECT_GT(i, firstData) << "no IDAT chunk";
  EXPECT_TRUE(i + 1 == chunks.size() && chunks[i].type == "IEND" && chunks[i].data.empty()) << "IEND is not alone at the end";
  std::vector<uint8_t> out(expectedBytes + 1);
  uLongf n = uLongf(out.size());
  EXPECT_EQ(uncompress(out.data(), &n, stream.data(), uLong(stream.size())), Z_OK);
  out.resize(n);
  return out;
}

TEST(PngStrips, FilesReadBackAndInflateToTheirFilteredRows) {
  struct Size {
    int32_t w, h;
  };
  // One pixel, one column, one row, odd sides, many strips, and rows longer
  // than a strip's share.
  const Size sizes[] = {{1, 1}, {1, 700}, {3000, 1}, {37, 23}, {301, 997}, {32767, 3}};
  for (const Size& s : sizes)
    for (int channels : {3, 4})
      for (int depth : {8, 16})
        for (bool profile : {false, true}) {
          SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", " + std::to_string(channels) +
                       " channels, " + std::to_string(depth) + " bits" + (profile ? ", profile" : ""));
          FileImage im = rampedImage(s.w, s.h, channels, depth);
          if (profile) im.iccProfile = soundIccProfile(), im.iccName = "Display";
          std::string dropped;
          const std::vector<uint8_t> file = encodeImage(im, FileFormat::Png, &dropped);
          EXPECT_TRUE(dropped.empty()) << dropped;
          const FileImage back = decodeImage(file, "strips.png");
          ASSERT_EQ(back.width, s.w);
          ASSERT_EQ(back.height, s.h);
          EXPECT_EQ(back.channels, channels);
          EXPECT_EQ(back.depth, depth);
          EXPECT_TRUE(back.data == im.data);
          EXPECT_EQ(back.iccProfile, im.iccProfile);
          if (profile) {
            EXPECT_EQ(back.iccName, "Display");
          }
          const std::vector<uint8_t> filtered = upFilteredRows(im);
          const std::vector<std::string> header = profile ? std::vector<std::string>{"IHDR", "iCCP"}
                                                          : std::vector<std::string>{"IHDR"};
          EXPECT_TRUE(inflatedImageData(file, header, filtered.size()) == filtered);
        }
}

TEST(PngStrips, TheFileIsTheSameForAnyNumberOfThreads) {
  for (int channels : {3, 4})
    for (int depth : {8, 16}) {
      const FileImage im = rampedImage(700, 1400, channels, depth);
      ASSERT_GT(im.height, int32_t(8 * pngStripRows(pngRowBytes(im))));  // more strips than eight threads
      const std::vector<uint8_t> one = encodeImage(im, FileFormat::Png, nullptr, 1);
      for (unsigned threads : {2u, 3u, 8u, 16u})
        EXPECT_TRUE(encodeImage(im, FileFormat::Png, nullptr, threads) == one)
            << channels << " channels, " << depth << " bits, " << threads << " threads";
    }
}

// Rows straight from storage (no scratch), 400 of 4000 bytes: seven strips.
struct StoredRows {
  size_t rowBytes = 4000;
  uint32_t height = 400;
  std::vector<uint8_t> bytes;
  StoredRows() : bytes(rowBytes * height) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i / 7 + (i * 2654435761u >> 29));
  }
  const uint8_t* row(uint32_t y) const { return bytes.data() + size_t(y) * rowBytes; }
};

TEST(PngStrips, RowsFromStorageMakeAValidStream) {
  const StoredRows rows;
  ASSERT_GT(rows.height, 4 * pngStripRows(rows.rowBytes));
  std::vector<uint8_t> expected;
  for (uint32_t y = 0; y < rows.height; ++y) {
    expected.push_back(2);
    for (size_t i = 0; i < rows.rowBytes; ++i) expected.push_back(uint8_t(rows.row(y)[i] - (y ? rows.row(y - 1)[i] : 0)));
  }
  for (unsigned threads : {1u, 8u}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendPngImageData(out, rows.rowBytes, rows.height, [&rows](uint32_t y, uint8_t*) { return rows.row(y); }, threads);
    EXPECT_TRUE(inflatedImageData(out, {}, expected.size()) == expected) << threads;
  }
}

// Memory that runs out stays std::bad_alloc (klhost says what it was doing).
TEST(PngStrips, AFailureOnAnyThreadIsAnImageErrorAndLeavesTheOutputAsItWas) {
  const StoredRows rows;
  struct Case {
    const char* what;
    std::string message;  // part of the error's text
  };
  const Case cases[] = {{"out of memory", "out of memory"},
                        {"failure", "the disk is on fire"},
                        {"image error", "left as it came"},
                        {"no row", "no data for row 300"}};
  for (const Case& c : cases)
    for (unsigned threads : {1u, 8u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      const std::string what = c.what;
      auto failing = [&](uint32_t y, uint8_t*) -> const uint8_t* {
        if (y != 300) return rows.row(y);  // in the fifth strip
        if (what == "out of memory") throw std::bad_alloc();
        if (what == "failure") throw std::runtime_error("the disk is on fire");
        if (what == "image error") throw ImageError("left as it came");
        return nullptr;
      };
      const std::vector<uint8_t> head = {1, 2, 3};
      std::vector<uint8_t> out = head;
      try {
        appendPngImageData(out, rows.rowBytes, rows.height, failing, threads);
        ADD_FAILURE() << "no error";
      } catch (const std::bad_alloc&) {
        EXPECT_EQ(what, "out of memory");
      } catch (const ImageError& e) {
        EXPECT_NE(what, "out of memory");
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        if (what != "image error") {
          EXPECT_EQ(std::string(e.what()).rfind("cannot encode the PNG file: ", 0), 0u) << e.what();
        }
      }
      EXPECT_EQ(out, head);
    }
}

}  // namespace
