// The metadata klhost rewrites, through klhost as a person runs it: an XMP
// orientation turned only with the picture, in each form a packet states
// it; an Orientation stored as a LONG; the resolution of a camera file,
// which only its EXIF states, and of a file whose EXIF says another than
// its own density; a thumbnail that does not come last. Each output is
// read back by the test's own walkers.
#include <gtest/gtest.h>

#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/metadata_runs.h"

namespace {

using namespace kltest;

// Drops an APP0 segment that directly follows the SOI marker. The length at bytes 4 and 5 counts
// itself but not the two marker bytes, so a length of 16 erases bytes 2 through 19. The size check
// keeps bytes 4 and 5 within range.
std::vector<uint8_t> withoutJfif(std::vector<uint8_t> f) {
  if (f.size() > 6 && f[2] == 0xFF && f[3] == 0xE0) f.erase(f.begin() + 2, f.begin() + 4 + (f[4] << 8 | f[5]));
  return f;
}

// A resolution of x = 0 means none: uprightCamera rewrites resolution only when xResolution is
// nonzero.
ExifShape camera(int orientation, uint32_t x = 0, uint32_t y = 0, uint32_t den = 1, uint16_t unit = 0) {
  ExifShape s{false, orientation, true, false, 40, 24};
  s.xResolution = x, s.yResolution = y, s.resolutionDen = den, s.resolutionUnit = unit;
  return s;
}

// The EXIF a run should write for a picture stored 40 x 24 with `s`: as a
// camera would write it for the upright picture, without a thumbnail.
std::vector<uint8_t> uprightCamera(ExifShape s, uint32_t x, uint32_t y, uint32_t den, uint16_t unit) {
  // Orientations 5 to 8 swap the axes, so a picture stored 40 x 24 reads 24 x 40 once upright. 3
  // is a half turn and keeps 40 x 24.
  if (s.orientation >= 5) s.pixelX = 24, s.pixelY = 40;
  s.orientation = 1, s.thumbnail = false, s.longOrientation = false;
  // The expected resolution is passed in already in output order. For a quarter-turned 300 x 150
  // source the caller passes 150, 300.
  if (s.xResolution) s.xResolution = x, s.yResolution = y, s.resolutionDen = den, s.resolutionUnit = unit;
  return exifBlock(s);
}

// pHYs payload: a big-endian x and y, then unit 1 (metre). 0x2E23 is 11811, from 300 / 0.0254;
// 0x1712 is 5906, from 150 / 0.0254.
const std::vector<uint8_t> kPhys300{0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1};  // 11811 a metre
const std::vector<uint8_t> kPhys300x150{0, 0, 0x2E, 0x23, 0, 0, 0x17, 0x12, 1};  // 11811 and 5906

// One run's input and its expected output. An empty exif or xmp means the output must hold no
// block of that kind. A density of {} expects all zeros.
struct Row {
  const char* what;
  std::vector<uint8_t> file;
  const char* in;
  const char* out;
  std::vector<uint8_t> exif;  // the EXIF written; empty: none
  std::string xmp;            // the XMP written; empty: none
  Density density;
  int32_t width, height;      // of the picture written
  std::string note;           // "" for none
};

// Each row is written, run from `in` to `out` and read back. Its EXIF, XMP, density and picture
// size are compared with the row.
TEST(MetadataRewrite, EachFormThroughKlhost) {
  TempDir dir;
  const std::vector<uint8_t> jpeg = encodeImage(pattern(40, 24, 3, 8), FileFormat::Jpeg);  // JFIF 1:1, no unit
  const std::vector<uint8_t> png = encodeImage(pattern(40, 24, 3, 8), FileFormat::Png);
  // Orientation 6 is given as an rdf:value qualifier. The dc:description only quotes it as text,
  // so qualified1 keeps that "6" while the pixel dimensions swap to 24 and 40.
  const std::string qualified6 = xmpPacketOf(
      "exif:PixelXDimension=\"40\"", "<tiff:Orientation><rdf:Description xmlns:q=\"http://example.com/q/\"><rdf:value>6"
      "</rdf:value><q:by>a camera</q:by></rdf:Description></tiff:Orientation><exif:PixelYDimension>24"
      "</exif:PixelYDimension><dc:description>tiff:Orientation=\"6\"</dc:description>");
  const std::string qualified1 = xmpPacketOf(
      "exif:PixelXDimension=\"24\"", "<tiff:Orientation><rdf:Description xmlns:q=\"http://example.com/q/\"><rdf:value>1"
      "</rdf:value><q:by>a camera</q:by></rdf:Description></tiff:Orientation><exif:PixelYDimension>40"
      "</exif:PixelYDimension><dc:description>tiff:Orientation=\"6\"</dc:description>");
  // Binds the tiff namespace to the prefix t and adds a datatype. Its row expects this packet
  // unchanged and the picture 40 x 24, since the run has no EXIF.
  const std::string xmpOnly = xmpPacketOf("xmlns:t=\"http://ns.adobe.com/tiff/1.0/\"",
                                          "<t:Orientation rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">6</t:Orientation>");
  // An XMP that says 72 per inch. In the 300 dpi PNG row it is expected back as xmp300, so the
  // pHYs wins over both stated values.
  const std::string xmp72 = xmpPacketOf("tiff:XResolution=\"72/1\" tiff:YResolution=\"72/1\" tiff:ResolutionUnit=\"2\"");
  const std::string xmp300 = xmpPacketOf("tiff:XResolution=\"300/1\" tiff:YResolution=\"300/1\" tiff:ResolutionUnit=\"2\"");
  // The pHYs of 11811 a metre is 300 dpi, and the row written to PNG expects EXIF 11811/100 with
  // unit 3. That is 118.11 a centimetre, the same density.
  const std::string differ = "pHYs (11811 x 11811 a metre) and its EXIF resolution (72 x 72 an inch) differ: the pHYs is "
                             "kept, and written into the EXIF";
  // The thumbnail comes before the rest of the EXIF data. The expected output is built from
  // `blanked`, so it carries no thumbnail bytes but keeps the thumbnailBlanked layout.
  ExifShape thumbnailFirst = camera(8);
  thumbnailFirst.thumbnailFirst = true;
  ExifShape blanked = thumbnailFirst;
  blanked.thumbnail = false, blanked.thumbnailBlanked = true;
  // In the JPEG-to-PNG dpi row, 72 per inch becomes 2835 a metre (72 / 0.0254 = 2834.6, rounded).
  // JPEG density rows use unit 1 for inches, and {0, 1, 1} is JFIF's unitless 1:1 aspect.
  const Row rows[] = {
      {"an XMP-only orientation, not turned", jpegWith(jpeg, {}, xmpOnly), "in.jpg", "out.png", {}, xmpOnly, {}, 40, 24, ""},
      {"the qualified-value form, turned", jpegWith(jpeg, exifBlock(camera(6)), qualified6), "in.jpg", "out.jpg",
       uprightCamera(camera(6), 0, 0, 1, 0), qualified1, {0, 1, 1}, 24, 40, ""},
      {"an Orientation of one LONG", jpegWith(jpeg, exifBlock([] { ExifShape s = camera(6); s.longOrientation = true; return s; }()), ""),
       "in.jpg", "out.png", uprightCamera(camera(6), 0, 0, 1, 0), "", {}, 24, 40, ""},
      {"EXIF-only dpi, JPEG to PNG", jpegWith(withoutJfif(jpeg), exifBlock(camera(1, 72, 72, 1, 2)), xmp72), "in.jpg",
       "out.png", uprightCamera(camera(1, 72, 72, 1, 2), 72, 72, 1, 2), xmp72, {1, 2835, 2835}, 40, 24, ""},
      {"a PNG's own density per metre into its EXIF, PNG to PNG", pngWith(png, kPhys300, exifBlock(camera(1, 72, 72, 1, 2)), ""),
       "in.png", "out.png", uprightCamera(camera(1, 72, 72, 1, 2), 11811, 11811, 100, 3), "", {1, 11811, 11811}, 40, 24,
       "in.png: its " + differ},
      {"EXIF-only dpi beside a JFIF of no unit, JPEG to JPEG", jpegWith(jpeg, exifBlock(camera(1, 72, 72, 1, 2)), ""),
       "in.jpg", "out.jpg", uprightCamera(camera(1, 72, 72, 1, 2), 72, 72, 1, 2), "", {1, 72, 72}, 40, 24, ""},
      {"300 dpi PNG with EXIF 72, to JPEG", pngWith(png, kPhys300, exifBlock(camera(1, 72, 72, 1, 2)), xmp72), "in.png",
       "out.jpg", uprightCamera(camera(1, 72, 72, 1, 2), 300, 300, 1, 2), xmp300, {1, 300, 300}, 40, 24,
       "in.png: its " + differ},
      {"300 x 150 dpi PNG turned a quarter, EXIF without a unit", pngWith(png, kPhys300x150, exifBlock(camera(6, 72, 72)), ""),
       "in.png", "out.jpg", uprightCamera(camera(6, 72, 72), 150, 300, 1, 0), "", {1, 150, 300}, 24, 40,
       "in.png: its pHYs (11811 x 5906 a metre) and its EXIF resolution (72 x 72 an inch) differ"},
      {"a 300 dpi PNG whose EXIF and XMP say 300 an inch, PNG to PNG",
       pngWith(png, kPhys300, exifBlock(camera(1, 300, 300, 1, 2)), xmp300), "in.png", "out.png",
       uprightCamera(camera(1, 300, 300, 1, 2), 300, 300, 1, 2), xmp300, {1, 11811, 11811}, 40, 24, ""},
      {"a 300 dpi PNG whose XMP alone says 300 an inch, PNG to PNG", pngWith(png, kPhys300, {}, xmp300), "in.png",
       "out.png", {}, xmp300, {1, 11811, 11811}, 40, 24, ""},
      {"an orientation written as a character reference, turned",
       jpegWith(jpeg, exifBlock(camera(6)), xmpPacketOf("tiff:Orientation=\"&#54;\"")), "in.jpg", "out.jpg",
       uprightCamera(camera(6), 0, 0, 1, 0), xmpPacketOf("tiff:Orientation=\"1\""), {0, 1, 1}, 24, 40, ""},
      {"a thumbnail not last, inside the block", jpegWith(jpeg, exifBlock(thumbnailFirst), ""), "in.jpg", "out.jpg",
       uprightCamera(blanked, 0, 0, 1, 0), "", {0, 1, 1}, 24, 40, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Held held = heldAfterRun(dir, r.file, {"-p", "drsz=0.5"}, r.in, r.out, r.note);
    // Exactly one EXIF block or none, so a second copy written by the run fails here.
    ASSERT_EQ(held.exif.size(), r.exif.empty() ? 0u : 1u);
    if (!r.exif.empty()) {
      EXPECT_EQ(held.exif[0], r.exif);
      // Other camera tags must survive the rewrite, while the thumbnail's bytes must not.
      EXPECT_TRUE(holds(held.exif[0], kCameraMake) && holds(held.exif[0], kDateTaken));
      EXPECT_FALSE(holds(held.exif[0], kThumbnailBytes));
    }
    ASSERT_EQ(held.xmp.size(), r.xmp.empty() ? 0u : 1u);
    if (!r.xmp.empty()) {
      EXPECT_EQ(held.xmp[0], r.xmp);
      EXPECT_TRUE(wellFormedXml(held.xmp[0]));
    }
    // The density unit is compared too, because the same numbers mean inches in a JPEG and metres
    // in a PNG.
    EXPECT_EQ(held.density.unit, r.density.unit);
    EXPECT_EQ(held.density.x, r.density.x);
    EXPECT_EQ(held.density.y, r.density.y);
    // The file is decoded rather than its EXIF trusted, so a swapped size proves the pixels were
    // turned.
    const FileImage written = readImage(dir / r.out);
    EXPECT_EQ(written.width, r.width);
    EXPECT_EQ(written.height, r.height);
  }
}

// A LONG Orientation turns the picture as a SHORT one does, to the same pixels.
TEST(MetadataRewrite, ALongOrientationTurnsThePictureAsAShortOne) {
  TempDir dir;
  const std::vector<uint8_t> jpeg = encodeImage(pattern(40, 24, 3, 8), FileFormat::Jpeg);
  // Covers a half turn (3) and two axis-swapping turns (6, 7), one of which also mirrors.
  for (int orientation : {3, 6, 7}) {
    SCOPED_TRACE(orientation);
    ExifShape shortOne{false, orientation}, longOne{false, orientation};
    longOne.longOrientation = true;
    writeBytes(dir / "short.jpg", jpegWith(jpeg, exifBlock(shortOne), ""));
    writeBytes(dir / "long.jpg", jpegWith(jpeg, exifBlock(longOne), ""));
    // The SHORT run is quiet. The LONG run is not, so any note it prints reaches o.err and fails
    // the check on the note.
    ASSERT_EQ(klhost(dir, {"-q", "-p", "drsz=0.5", dir / "short.jpg", dir / "short.png"}).status, 0);
    const Outcome o = klhost(dir, {"-p", "drsz=0.5", dir / "long.jpg", dir / "long.png"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.find("note"), std::string::npos) << o.err;
    const FileImage want = readImage(dir / "short.png"), got = readImage(dir / "long.png");
    EXPECT_EQ(got.width, want.width);
    // Only orientations 5 and above swap the sides, so 3 keeps a width of 40.
    EXPECT_EQ(got.width, orientation >= 5 ? 24 : 40);
    // Both outputs come from the same source pixels, so any difference in how the LONG value is
    // turned shows here.
    EXPECT_TRUE(got.data == want.data);
  }
}

// A packet XML cannot read because it holds a NUL (UTF-16, or a stray
// byte) comes out of every run byte for byte, whole, while the picture
// and its EXIF are turned.
TEST(MetadataRewrite, APacketHoldingANulIsKeptWhole) {
  TempDir dir;
  const std::vector<uint8_t> jpeg = encodeImage(pattern(40, 24, 3, 8), FileFormat::Jpeg);
  const std::vector<uint8_t> png = encodeImage(pattern(40, 24, 3, 8), FileFormat::Png);
  // The NUL sits inside a title, inside a packet that still says orientation 6.
  const std::string sixWith = xmpPacketOf("tiff:Orientation=\"6\"", "<dc:title>a" + std::string(1, '\0') + "b</dc:title>");
  // The three packets are a UTF-16LE copy, the packet with the embedded NUL, and a packet followed
  // by three NUL bytes.
  const std::string packets[] = {utf16le(xmpPacketOf("tiff:Orientation=\"6\"")), sixWith,
                                 xmpPacketOf("tiff:Orientation=\"6\"") + std::string(3, '\0')};
  for (const std::string& packet : packets) {
    for (const bool fromJpeg : {true, false}) {
      const std::vector<uint8_t> file =
          fromJpeg ? jpegWith(jpeg, exifBlock(camera(6)), packet) : pngWith(png, {}, exifBlock(camera(6)), packet);
      for (const char* out : {"out.png", "out.jpg"}) {
        SCOPED_TRACE(std::string(fromJpeg ? "JPEG" : "PNG") + " to " + out + ", a packet of " +
                     std::to_string(packet.size()) + " bytes");
        const Held held = heldAfterRun(dir, file, {}, fromJpeg ? "in.jpg" : "in.png", out, "");
        // The packet must come back byte for byte. Its orientation 6 stays as it is even though
        // the picture is turned.
        EXPECT_EQ(held.xmp, std::vector<std::string>{packet});
        ASSERT_EQ(held.exif.size(), 1u);
        // The EXIF is still rewritten for the upright picture, independently of the packet that is
        // kept as it is.
        EXPECT_EQ(held.exif[0], uprightCamera(camera(6), 0, 0, 1, 0));
        // A width of 24 shows the quarter turn from the EXIF was applied.
        EXPECT_EQ(readImage(dir / out).width, 24);
      }
    }
  }
}

}  // namespace
