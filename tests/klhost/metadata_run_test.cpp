// A photographer's metadata through klhost: the EXIF, the XMP and the
// resolution kept from JPEG or PNG to JPEG or PNG, each in the output
// format's own place, made to fit the upright picture; what cannot be kept
// is left out with a note, never a reason to fail.
#include <gtest/gtest.h>

#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/metadata_runs.h"

namespace {

using namespace kltest;

// A portrait stored on its side, tagged 6, at 300 dpi, with a camera's
// EXIF (thumbnail last) and an XMP that says 6 too; as JPEG and as PNG.
// Each run writes the camera's EXIF as it would be for the upright
// picture without a thumbnail (its pixel sides swapped), byte for byte, the XMP with its
// orientation 1 and 300 dpi (11811 pixels a metre), and says nothing.
TEST(Metadata, KeptInEachFormatsOwnPlaceBothWays) {
  TempDir dir;
  const std::vector<uint8_t> exif = exifBlock({false, 6, true, false, 40, 24});
  const std::string xmp = xmpPacket("6");
  std::vector<uint8_t> jpeg = encodeImage(pattern(40, 24, 3, 8), FileFormat::Jpeg);
  ASSERT_EQ(jpegSegments(jpeg)[0].marker, 0xE0);
  jpeg[13] = 1, jpeg[14] = 1, jpeg[15] = 44, jpeg[16] = 1, jpeg[17] = 44;  // JFIF: 300 x 300 dots an inch
  jpeg = withJpegSegment(jpeg, 0xE1, withPrefix(kXmpSegmentHeader, std::vector<uint8_t>(xmp.begin(), xmp.end())));
  jpeg = withJpegSegment(jpeg, 0xE1, withPrefix(kExifSegmentHeader, exif));
  writeBytes(dir / "in.jpg", jpeg);
  std::vector<uint8_t> png = encodeImage(pattern(40, 24, 3, 16), FileFormat::Png);
  png = withPngChunk(png, "iTXt", xmpChunkData(xmp));
  png = withPngChunk(png, "eXIf", exif);
  png = withPngChunk(png, "pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1});
  writeBytes(dir / "in.png", png);

  for (const char* in : {"in.jpg", "in.png"})
    for (const char* out : {"out.jpg", "out.png"}) {
      SCOPED_TRACE(std::string(in) + " to " + out);
      const Outcome r = klhost(dir, {"-p", "drsz=0.5", dir / in, dir / out});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("note"), std::string::npos) << r.err;
      const std::string bytes = slurp(dir / out);
      const Held held = heldIn(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      ASSERT_EQ(held.exif.size(), 1u);
      EXPECT_EQ(held.exif[0], exifBlock({false, 1, false, false, 24, 40}));
      ASSERT_EQ(held.xmp.size(), 1u);
      EXPECT_EQ(held.xmp[0], xmpPacket("1"));
      const bool toJpeg = out == std::string("out.jpg");
      EXPECT_EQ(held.density.unit, 1);
      EXPECT_EQ(held.density.x, toJpeg ? 300u : 11811u);
      EXPECT_EQ(held.density.y, toJpeg ? 300u : 11811u);
      const FileImage written = readImage(dir / out);
      EXPECT_EQ(written.width, 24);
      EXPECT_EQ(written.height, 40);
    }
}

// An EXIF or XMP larger than a JPEG segment holds (kept in PNG), an EXIF
// that cannot be read, one whose thumbnail is not last, and the extended
// part of a JPEG's XMP: each is left out with a note, the run succeeds and
// the rest is kept.
TEST(Metadata, WhatCannotBeKeptIsLeftOutWithANote) {
  TempDir dir;
  TiffBytes large;
  large.big = true;
  large.text("MM", 2), large.u16(42), large.u32(8), large.u16(1);
  large.entry(0x010E, 2, 70000, 26);  // a description of 70000 bytes
  large.u32(0);
  large.b.resize(large.b.size() + 70000, 'd');
  const std::string largeXmp = xmpPacket("3") + std::string(70000, ' ');
  std::vector<uint8_t> damaged = exifBlock({false, 6});
  damaged[2] = 0;
  const std::vector<uint8_t> base = encodeImage(pattern(30, 20, 3, 8), FileFormat::Png);
  const std::vector<uint8_t> baseJpeg = encodeImage(pattern(30, 20, 3, 8), FileFormat::Jpeg);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // the input
    const char* in;
    const char* out;
    std::string note;
    size_t exifKept, xmpKept;
  };
  const std::string xmp = xmpPacket("8");
  const std::vector<uint8_t> xmpData(xmp.begin(), xmp.end());
  ExifShape thumbnailPastTheBlock{true, 1, true, true};
  thumbnailPastTheBlock.thumbnailLength = 100000;
  const Case cases[] = {
      {"a large EXIF to JPEG", withPngChunk(base, "eXIf", large.b), "in.png", "out.jpg",
       "out.jpg: the EXIF (70026 bytes) is more than a JPEG segment holds: it is left out", 0, 0},
      {"a large EXIF to PNG", withPngChunk(base, "eXIf", large.b), "in.png", "out.png", "", 1, 0},
      {"a large XMP to JPEG", withPngChunk(base, "iTXt", xmpChunkData(largeXmp)), "in.png", "out.jpg",
       "out.jpg: the XMP (" + std::to_string(largeXmp.size()) + " bytes) is more than a JPEG segment holds: it is left out",
       0, 0},
      {"a damaged EXIF", withJpegSegment(baseJpeg, 0xE1, withPrefix(kExifSegmentHeader, damaged)), "in.jpg", "out.png",
       "in.jpg: its EXIF data is damaged (no TIFF header): the picture is taken as upright, and its EXIF is left out "
       "of the output", 0, 0},
      {"a thumbnail among the EXIF's own data, reaching past it",
       withJpegSegment(baseJpeg, 0xE1, withPrefix(kExifSegmentHeader, exifBlock(thumbnailPastTheBlock))), "in.jpg",
       "out.jpg", "in.jpg: its EXIF thumbnail lies among the rest of its EXIF data and reaches beyond it or into its "
       "directories: the EXIF is left out of the output",
       0, 0},
      {"an extended XMP",
       withJpegSegment(withJpegSegment(baseJpeg, 0xE1, withPrefix(kXmpSegmentHeader, xmpData)), 0xE1,
                       withPrefix(std::string("http://ns.adobe.com/xmp/extension/\0", 35), xmpData)),
       "in.jpg", "out.jpg", "in.jpg: its extended XMP (the part of its XMP in further segments) is left out of the output",
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Held held = heldAfterRun(dir, c.file, {}, c.in, c.out, c.note);
    EXPECT_EQ(held.exif.size(), c.exifKept);
    EXPECT_EQ(held.xmp.size(), c.xmpKept);
    EXPECT_EQ(readImage(dir / c.out).width, 30);
  }
}

}  // namespace
