// A photographer's metadata through klhost: the EXIF, the XMP and the
// resolution kept from JPEG or PNG to JPEG or PNG, each in the output
// format's own place, made to fit the upright picture; what cannot be kept
// is left out with a note, never a reason to fail.
#include <gtest/gtest.h>

#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/metadata_runs.h"

namespace {

using namespace kltest;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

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
  writeBytes(dir / "in.jpg", jpegWith(jpeg, exif, xmp));
  const std::vector<uint8_t> png = encodeImage(pattern(40, 24, 3, 16), FileFormat::Png);
  writeBytes(dir / "in.png", pngWith(png, {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}, exif, xmp));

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

// Every place a PNG or JPEG of another tool carries its metadata, read and
// written in the directions that matter: the chunks after the image data
// (an eXIf there turns the picture as one before it does), the PNG text
// forms of ImageMagick and libvips by their precedence, each later copy
// ignored, a copy that fails said once and closing its place as a copy
// taken does, and a JPEG's IPTC kept as an APP13 of its one resource. Each
// output holds exactly the copy expected, the picture upright.
TEST(Metadata, EveryFormAFileCarriesItIn) {
  TempDir dir;
  const std::vector<uint8_t> base = encodeImage(pattern(40, 24, 3, 8), FileFormat::Png);
  const std::vector<uint8_t> baseJpeg = encodeImage(pattern(40, 24, 3, 8), FileFormat::Jpeg);
  const std::vector<uint8_t> sideways = exifBlock({false, 6, false, false, 40, 24});
  const std::vector<uint8_t> upsideDown = exifBlock({false, 3, false, false, 40, 24});
  const std::vector<uint8_t> upright = exifBlock({false, 1, false, false, 24, 40});
  const std::vector<uint8_t> exifHeader = bytesOf(kExifSegmentHeader);
  const std::vector<uint8_t> sidewaysSegment = withPrefix(kExifSegmentHeader, sideways);
  // Packets told apart by the padding after them, which XMP allows.
  auto packet = [](int n) { return xmpPacket("1") + std::string(size_t(n), ' '); };
  auto xmpProfile = [](const std::string& p) { return rawProfile("xmp", bytesOf(p)); };
  const std::vector<uint8_t> iptc = iptcDatasets("Harbour at dawn"), otherIptc = iptcDatasets("Another caption");
  const std::vector<uint8_t> resolutionInfo(16, 1), thumbnail = bytesOf("THUMBNAIL-OF-THE-UNFILTERED-PHOTO");
  std::vector<uint8_t> resources = photoshopResource(0x03ED, resolutionInfo);
  for (const auto& r : {photoshopResource(0x0404, iptc), photoshopResource(0x0409, thumbnail)})
    resources.insert(resources.end(), r.begin(), r.end());
  const std::string iptcKey = "Raw profile type iptc", bimKey = "Raw profile type 8bim";
  const std::string resourcesNote = "its Photoshop resources other than the IPTC";
  // Copies that fail: a raw profile whose text inflates past what klhost
  // keeps, one whose hex is damaged, an XMP whose compressed data is not
  // zlib's. Once a form's copy failed, later copies of that form and of
  // lower ones are not taken; a higher form still is.
  const std::vector<uint8_t> exifBomb = zTXtData("Raw profile type exif", std::string(size_t(17) << 20, '0'));
  const std::vector<uint8_t> damagedExifText = tEXtData("Raw profile type exif", "\nexif\n       8\nzz");
  const std::vector<uint8_t> notZlib = bytesOf("not a zlib stream");
  std::vector<uint8_t> damagedZtxtXmp = bytesOf(std::string("XML:com.adobe.xmp\0\0", 19));
  damagedZtxtXmp.insert(damagedZtxtXmp.end(), notZlib.begin(), notZlib.end());
  std::vector<uint8_t> damagedItxtXmp = bytesOf(std::string("XML:com.adobe.xmp\0\1\0\0\0", 22));
  damagedItxtXmp.insert(damagedItxtXmp.end(), notZlib.begin(), notZlib.end());
  auto withChunks = [](std::vector<uint8_t> f, const char* type, const std::vector<uint8_t>& data, int copies) {
    for (int i = 0; i < copies; ++i) f = withPngChunk(f, type, data);
    return f;
  };
  std::vector<uint8_t> twoIptcResources = photoshopResource(0x0404, iptc);
  for (const uint8_t b : photoshopResource(0x0404, otherIptc)) twoIptcResources.push_back(b);
  struct Row {
    const char* what;
    std::vector<uint8_t> file;
    bool jpeg;               // the input is a JPEG
    std::vector<uint8_t> exif;  // the EXIF every output holds; empty: none
    std::string xmp;
    std::vector<uint8_t> iptc;
    bool turned;             // the picture comes out a quarter turned
    std::string note;        // the start of the one note; empty: none
  };
  const Row rows[] = {
      {"an eXIf after the image data (ImageMagick)", withPngChunkAtTheEnd(base, "eXIf", sideways), false, upright, "",
       {}, true, ""},
      {"an eXIf before and after the image data (libvips): the first",
       withPngChunkAtTheEnd(withPngChunk(base, "eXIf", sideways), "eXIf", upsideDown), false, upright, "", {}, true, ""},
      {"Raw profile type exif (ImageMagick)",
       withPngChunk(base, "zTXt", zTXtData("Raw profile type exif", rawProfile("exif", sidewaysSegment))), false,
       upright, "", {}, true, ""},
      {"Raw profile type APP1 (older ImageMagick)",
       withPngChunk(base, "tEXt", tEXtData("Raw profile type APP1", rawProfile("APP1", sidewaysSegment))), false,
       upright, "", {}, true, ""},
      {"an eXIf after the image data over Raw profile type exif before it",
       withPngChunkAtTheEnd(withPngChunk(base, "zTXt", zTXtData("Raw profile type exif", rawProfile("exif", withPrefix(kExifSegmentHeader, upsideDown)))),
                            "eXIf", sideways),
       false, upright, "", {}, true, ""},
      {"zTXt XML:com.adobe.xmp (libvips)", withPngChunk(base, "zTXt", zTXtData("XML:com.adobe.xmp", packet(1))), false,
       {}, packet(1), {}, false, ""},
      {"tEXt XML:com.adobe.xmp", withPngChunk(base, "tEXt", tEXtData("XML:com.adobe.xmp", packet(2))), false, {},
       packet(2), {}, false, ""},
      {"Raw profile type xmp (ImageMagick)",
       withPngChunk(base, "zTXt", zTXtData("Raw profile type xmp", xmpProfile(packet(3)))), false, {}, packet(3), {},
       false, ""},
      {"an iTXt XMP after the image data over zTXt and Raw profile type xmp before it",
       withPngChunkAtTheEnd(withPngChunk(withPngChunk(base, "zTXt", zTXtData("Raw profile type xmp", xmpProfile(packet(5)))),
                                         "zTXt", zTXtData("XML:com.adobe.xmp", packet(6))),
                            "iTXt", xmpChunkData(packet(4))),
       false, {}, packet(4), {}, false, ""},
      {"two zTXt XMP: the first",
       withPngChunk(withPngChunk(base, "zTXt", zTXtData("XML:com.adobe.xmp", packet(8))), "zTXt",
                    zTXtData("XML:com.adobe.xmp", packet(7))),
       false, {}, packet(7), {}, false, ""},
      {"Raw profile type iptc (ImageMagick)", withPngChunk(base, "zTXt", zTXtData(iptcKey, rawProfile("iptc", iptc))),
       false, {}, "", iptc, false, ""},
      {"Raw profile type iptc (exiftool: a name of two words, the IPTC in a resource)",
       withPngChunk(base, "zTXt", zTXtData(iptcKey, rawProfile("IPTC profile", photoshopResource(0x0404, iptc)))),
       false, {}, "", iptc, false, ""},
      {"Raw profile type iptc with CR LF line ends",
       withPngChunk(base, "tEXt", tEXtData(iptcKey, withCrLf(rawProfile("IPTC profile", iptc)))), false, {}, "", iptc,
       false, ""},
      {"Raw profile type 8bim", withPngChunk(base, "zTXt", zTXtData(bimKey, rawProfile("8bim", resources))), false, {},
       "", iptc, false, resourcesNote},
      {"Raw profile type iptc after the image data over 8bim before it",
       withPngChunkAtTheEnd(withPngChunk(base, "zTXt", zTXtData(bimKey, rawProfile("8bim", photoshopResource(0x0404, otherIptc)))),
                            "zTXt", zTXtData(iptcKey, rawProfile("iptc", iptc))),
       false, {}, "", iptc, false, ""},
      {"two Raw profile type iptc: the first",
       withPngChunk(withPngChunk(base, "tEXt", tEXtData(iptcKey, rawProfile("iptc", otherIptc))), "zTXt",
                    zTXtData(iptcKey, rawProfile("iptc", iptc))),
       false, {}, "", iptc, false, ""},
      {"three Raw profile type exif bombs before a sound copy: one note, the sound copy not taken",
       withChunks(withPngChunk(base, "zTXt", zTXtData("Raw profile type exif", rawProfile("exif", sidewaysSegment))), "zTXt", exifBomb, 3),
       false, {}, "", {}, false,
       "its compressed Raw profile type exif is damaged or too large: it is left out of the output\n"},
      {"damaged Raw profile type exif texts, then an eXIf after the image data: the eXIf",
       withPngChunkAtTheEnd(withChunks(base, "tEXt", damagedExifText, 4), "eXIf", sideways), false, upright, "", {},
       true, "its EXIF text (Raw profile type exif) is damaged: it is left out of the output\n"},
      {"a damaged zTXt XMP before a sound one, a damaged iTXt one after the image data: one note with the count",
       withPngChunkAtTheEnd(withPngChunk(withPngChunk(base, "zTXt", zTXtData("XML:com.adobe.xmp", packet(9))), "zTXt", damagedZtxtXmp),
                            "iTXt", damagedItxtXmp),
       false, {}, "", {}, false, "its compressed XMP is damaged or larger than 8 MB: it is left out of the output (2 chunks)\n"},
      {"two IPTC resources in a JPEG: the first", withJpegSegment(baseJpeg, 0xED, withPrefix(kPhotoshopHeader, twoIptcResources)),
       true, {}, "", iptc, false, "a second copy of the IPTC is left out of the output\n"},
      {"IPTC in a JPEG beside a resolution and a thumbnail",
       withJpegSegment(baseJpeg, 0xED, withPrefix(kPhotoshopHeader, resources)), true, {}, "", iptc, false,
       resourcesNote},
  };
  for (const Row& row : rows) {
    const std::string in = row.jpeg ? "in.jpg" : "in.png";
    writeBytes(dir / in, row.file);
    for (const char* out : {"out.png", "out.jpg"}) {
      SCOPED_TRACE(std::string(row.what) + " to " + out);
      const Outcome r = klhost(dir, {"-p", "drsz=0.5", dir / in, dir / out});
      ASSERT_EQ(r.status, 0) << r.err;
      if (row.note.empty())
        EXPECT_EQ(r.err.find("note"), std::string::npos) << r.err;
      else
        EXPECT_EQ(occurrences(r.err, "klhost: note: " + dir / in + ": " + row.note), 1u) << r.err;
      EXPECT_EQ(occurrences(r.err, "note"), row.note.empty() ? 0u : 1u) << r.err;
      const std::string bytes = slurp(dir / out);
      const Held held = heldIn(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      EXPECT_EQ(held.exif, row.exif.empty() ? std::vector<std::vector<uint8_t>>{} : std::vector<std::vector<uint8_t>>{row.exif});
      EXPECT_EQ(held.xmp, row.xmp.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.xmp});
      EXPECT_EQ(held.iptc, row.iptc.empty() ? std::vector<std::vector<uint8_t>>{} : std::vector<std::vector<uint8_t>>{row.iptc});
      if (out == std::string("out.jpg")) {
        EXPECT_EQ(held.photoshopIds, row.iptc.empty() ? std::vector<uint16_t>{} : std::vector<uint16_t>{0x0404});
      } else if (!row.iptc.empty()) {
        EXPECT_EQ(held.iptcTexts, std::vector<std::string>{rawProfile("iptc", row.iptc)});  // as ImageMagick writes it
      }
      const FileImage written = readImage(dir / out);
      EXPECT_EQ(written.width, row.turned ? 24 : 40);
      EXPECT_EQ(written.height, row.turned ? 40 : 24);
    }
  }
  // An eXIf after the image data turns the picture as the same eXIf before it does.
  writeBytes(dir / "before.png", withPngChunk(base, "eXIf", sideways));
  writeBytes(dir / "after.png", rows[0].file);
  for (const char* in : {"before.png", "after.png"})
    ASSERT_EQ(klhost(dir, {"-q", "-p", "drsz=0.5", dir / in, dir / ("out-" + std::string(in))}).status, 0);
  EXPECT_TRUE(readImage(dir / "out-after.png").data == readImage(dir / "out-before.png").data);
  // A JPEG's IPTC through a PNG and back: the same bytes, in one resource.
  writeBytes(dir / "in.jpg", rows[std::size(rows) - 1].file);
  ASSERT_EQ(klhost(dir, {"-q", dir / "in.jpg", dir / "mid.png"}).status, 0);
  const Outcome back = klhost(dir, {dir / "mid.png", dir / "back.jpg"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err.find("note"), std::string::npos) << back.err;
  const std::string bytes = slurp(dir / "back.jpg");
  const Held held = heldIn(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(held.photoshopIds, std::vector<uint16_t>{0x0404});
  EXPECT_EQ(held.iptc, std::vector<std::vector<uint8_t>>{iptc});
}

// A text chunk klhost reads, cut off before the bytes it claims: refused as
// truncated, nothing written.
TEST(Metadata, AKeyedTextChunkLongerThanTheFileIsRefused) {
  TempDir dir;
  std::vector<uint8_t> png = encodeImage(pattern(40, 24, 3, 8), FileFormat::Png);
  png.resize(33);  // the signature and IHDR
  const std::vector<uint8_t> chunk = pngChunkBytes("zTXt", zTXtData("XML:com.adobe.xmp", xmpPacket("1")));
  png.insert(png.end(), chunk.begin(), chunk.begin() + 40);
  png[33] = 0, png[34] = 0x10, png[35] = 0, png[36] = 0;  // a claim of 1 MiB
  writeBytes(dir / "cut.png", png);
  const Outcome r = klhost(dir, {dir / "cut.png", dir / "out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir / "cut.png" + ": damaged PNG file: the file ends too early (truncated)"), std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir / "out.png"));
}

}  // namespace
