// A picture's metadata in klhost's hands: the EXIF block made upright (from
// sound and from damaged or hostile blocks), the XMP's orientation, the
// pixels turned upright, the resolution kept from format to format, and a
// PNG profile's hexadecimal text form as each writer writes it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/metadata_fixtures.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/images/orientation.h"
#include "tools/klhost/metadata/exif_block.h"
#include "tools/klhost/metadata/image_metadata.h"
#include "tools/klhost/metadata/raw_profile.h"

namespace {

using namespace klhost;
using namespace kltest;

// A sound block made upright is the block the camera would have written
// for an upright picture without a thumbnail, byte for byte, in either
// byte order (its pixel sides swapped by a quarter turn), its Orientation
// a SHORT or a LONG; a thumbnail that does not come last leaves zeros
// where it lay.
TEST(ExifBlock, UprightIsTheCamerasOwnBlockWithoutThumbnail) {
  for (bool big : {false, true})
    for (bool asLong : {false, true})
      for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(std::to_string(orientation) + (big ? " big-endian" : " little-endian") + (asLong ? " LONG" : ""));
        const bool turned = orientation >= 5;
        const uint16_t x = turned ? 30 : 4000;
        const uint32_t y = turned ? 4000 : 30;
        const std::vector<uint8_t> upright = exifBlock({big, 1, false, false, x, y});
        for (bool thumbnail : {false, true}) {
          const UprightExif got = uprightExif(exifBlock({big, orientation, thumbnail, false, 4000, 30, asLong}));
          EXPECT_EQ(got.orientation, orientation);
          EXPECT_EQ(got.block, upright);
          EXPECT_EQ(got.note, "");
        }
        ExifShape first{big, orientation, true, true, 4000, 30, asLong}, blanked{big, 1, false, true, x, y};
        blanked.thumbnailBlanked = true;
        const UprightExif got = uprightExif(exifBlock(first));
        EXPECT_EQ(got.orientation, orientation);
        EXPECT_EQ(got.block, exifBlock(blanked));
        EXPECT_EQ(got.note, "");
      }
  const UprightExif none = uprightExif(exifBlock({false, 0, true, false}));
  EXPECT_EQ(none.orientation, 1);
  EXPECT_EQ(none.block, exifBlock({false, 0, false, false}));
  // A side too long for the other's SHORT: both are left as they are.
  EXPECT_EQ(uprightExif(exifBlock({false, 6, false, false, 30, 70000})).block, exifBlock({false, 1, false, false, 30, 70000}));
}

// Damaged and hostile blocks: each gives orientation 1 unless it holds a
// usable one, keeps a block only where IFD0 can be read (and then with no
// Orientation but 1 and no link to IFD1), and says what it could not use.
TEST(ExifBlock, DamagedAndHostileBlocksCountAsUpright) {
  const std::vector<uint8_t> sound = exifBlock({false, 6, true, false});
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = sound;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(sound.begin(), sound.begin() + long(n)); };
  // IFD0 is at 8: its count, then entries of 12 bytes (the Orientation
  // entry second, at 22), then its link at 46.
  std::vector<uint8_t> selfLinks;  // IFD0 of 5000 entries, each a link to an Exif IFD at IFD0 itself
  {
    TiffBytes t;
    t.text("II", 2), t.u16(42), t.u32(8), t.u16(5000);
    for (int i = 0; i < 5000; ++i) t.entry(i % 2 ? 0x8769 : 0xA005, 4, 1, 8);
    t.u32(8);  // IFD1 is IFD0 again
    selfLinks = t.b;
  }
  // A thumbnail between IFD0's data and the Exif IFD, at `offset` for
  // `length` bytes where they are not 0.
  auto thumbnailFirst = [](uint32_t offset, uint32_t length) {
    ExifShape s{false, 1, true, true};
    s.thumbnailOffset = offset, s.thumbnailLength = length;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int orientation;
    bool kept;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {"empty", {}, 1, false, "no TIFF header"},
      {"header only, cut", cut(6), 1, false, "no TIFF header"},
      {"unknown byte order", patched(0, {'I', 'M'}), 1, false, "no TIFF header"},
      {"wrong magic number", patched(2, {43, 0}), 1, false, "no TIFF header"},
      {"IFD0 beyond the block", patched(4, {0xFF, 0xFF, 0, 0}), 1, false, "first IFD lies outside"},
      {"IFD0 inside the header", patched(4, {4, 0, 0, 0}), 1, false, "first IFD lies outside"},
      {"IFD0 ends past the block", cut(40), 1, false, "first IFD lies outside"},
      {"IFD0 claims 65535 entries", patched(8, {0xFF, 0xFF}), 1, false, "first IFD lies outside"},
      {"Orientation 0", patched(30, {0, 0}), 1, true, "Orientation 0 is not one of 1 to 8"},
      {"Orientation 9", patched(30, {9, 0}), 1, true, "Orientation 9 is not one of 1 to 8"},
      {"Orientation 65535", patched(30, {0xFF, 0xFF}), 1, true, "Orientation 65535 is not one of 1 to 8"},
      {"Orientation a LONG", patched(24, {4, 0}), 6, true, ""},
      {"Orientation a LONG of 2^32 - 1", patched(24, {4, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 1, true,
       "Orientation 4294967295 is not one of 1 to 8"},
      {"Orientation two LONGs", patched(24, {4, 0, 2, 0, 0, 0}), 1, true, "not one number"},
      {"Orientation three SHORTs far away", patched(24, {3, 0, 3, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}), 1, true,
       "not one number"},
      {"Orientation of an unknown type, 2^32 - 1 of them", patched(24, {99, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 1, true,
       "not one number"},
      {"IFD1 beyond the block", patched(46, {0xFF, 0xFF, 0xFF, 0x7F}), 6, true, ""},
      {"IFD1 cut short", cut(sound.size() - sizeof kThumbnailBytes - 8), 6, true, ""},
      {"thumbnail beyond the block", cut(sound.size() - sizeof kThumbnailBytes), 6, true, ""},
      {"Exif IFD beyond the block", patched(42, {0xFF, 0xFF, 0xFF, 0xFF}), 6, true, ""},
      {"links that loop back to IFD0", selfLinks, 1, true, ""},
      {"thumbnail among the data, reaching past the block", exifBlock(thumbnailFirst(0, 100000)), 1, false,
       "thumbnail lies among the rest of its EXIF data and reaches beyond it"},
      {"thumbnail among the data, over IFD0's table", exifBlock(thumbnailFirst(20, 10)), 1, false,
       "thumbnail lies among the rest of its EXIF data and reaches beyond it or into its directories"},
      {"thumbnail among the data, over the header", exifBlock(thumbnailFirst(1, 4)), 1, false, "thumbnail lies among"},
      {"thumbnail among the data, inside it", exifBlock(thumbnailFirst(0, 0)), 1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UprightExif got = uprightExif(c.block);
    EXPECT_EQ(got.orientation, c.orientation);
    EXPECT_EQ(!got.block.empty(), c.kept);
    if (*c.note)
      EXPECT_NE(got.note.find(c.note), std::string::npos) << got.note;
    else
      EXPECT_EQ(got.note, "");
    if (!got.block.empty()) {
      EXPECT_LE(got.block.size(), c.block.size());
      const auto [orientation, link] = orientationAndLink(got.block);
      EXPECT_TRUE(orientation == 1 || orientation == -1) << orientation;
      EXPECT_EQ(link, 0);
      EXPECT_FALSE(holds(got.block, kThumbnailBytes));
      // Made upright again, it stays as it is.
      EXPECT_EQ(uprightExif(got.block).block, got.block);
    }
  }
}

ExifShape withResolution(uint32_t x, uint32_t y, uint32_t den, uint16_t unit, bool big = false) {
  ExifShape s{big, 6, true, false, 40, 24};
  s.xResolution = x, s.yResolution = y, s.resolutionDen = den, s.resolutionUnit = unit;
  return s;
}

// IFD0's resolution as read, and as written in place to the density of
// the file written: in the block's unit where it has one, else in inches
// (none for a density without a unit); a block without one gains none.
TEST(ExifBlock, ResolutionReadAndWrittenInPlace) {
  const TiffResolution dpi300{2, {300, 1}, {300, 1}}, cm{3, {11811, 100}, {5906, 100}}, aspect{1, {1, 1}, {2, 1}};
  struct Case {
    const char* what;
    ExifShape shape;
    bool read;            // whether a resolution is read
    TiffResolution r;     // written
    ExifResolution want;  // what the block says then
  };
  const Case cases[] = {
      {"72 dpi to 300", withResolution(72, 72, 1, 2), true, dpi300, {300, 1, 300, 1, 2}},
      {"72 dpi, big-endian", withResolution(72, 72, 1, 2, true), true, dpi300, {300, 1, 300, 1, 2}},
      {"to pixels a centimetre", withResolution(72, 72, 1, 2), true, cm, {11811, 100, 5906, 100, 3}},
      {"no unit: inches", withResolution(72, 72, 1, 0), true, cm, {1499997, 5000, 375031, 2500, 0}},
      {"no unit, an aspect: as it was", withResolution(72, 72, 1, 0), true, aspect, {72, 1, 72, 1, 0}},
      {"an aspect", withResolution(72, 72, 1, 3), true, aspect, {1, 1, 2, 1, 1}},
      {"a unit of 4", withResolution(72, 72, 1, 4), false, dpi300, {300, 1, 300, 1, 2}},
      {"a denominator of 0", withResolution(72, 72, 0, 2), false, dpi300, {300, 1, 300, 1, 2}},
      {"none", ExifShape{false, 6}, false, dpi300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> block = exifBlock(c.shape);
    const UprightExif read = uprightExif(block);
    EXPECT_EQ(read.hasResolution, c.read);
    if (c.read) {
      EXPECT_EQ(read.resolution.unit, c.shape.resolutionUnit ? c.shape.resolutionUnit : 2);
      EXPECT_EQ(read.resolution.x.num, c.shape.xResolution);
      EXPECT_EQ(read.resolution.x.den, c.shape.resolutionDen);
    }
    const std::vector<uint8_t> written = exifWithResolution(read.block, c.r);
    ASSERT_EQ(written.size(), read.block.size());
    EXPECT_EQ(exifResolutionOf(written), c.want);
    // Every other byte as it was: the camera's own block of those numbers.
    ExifShape again = c.shape;
    again.orientation = 1, again.thumbnail = false;
    if (c.shape.pixelX) again.pixelX = uint16_t(c.shape.pixelY), again.pixelY = c.shape.pixelX;
    if (c.shape.xResolution) again.xResolution = c.want.xNum, again.yResolution = c.want.yNum;
    if (c.shape.xResolution && c.want.xDen == c.want.yDen) again.resolutionDen = c.want.xDen;
    if (c.shape.resolutionUnit) again.resolutionUnit = uint16_t(c.want.unit);
    if (c.want.xDen == c.want.yDen) {
      EXPECT_EQ(written, exifBlock(again));
    }
  }
}

// Values that lie over each other are no resolution, and are not rewritten.
TEST(ExifBlock, ResolutionValuesOverEachOtherAreLeftAlone) {
  // IFD0's entries from 10, 12 bytes each: XResolution third, YResolution
  // fourth, their offsets 8 bytes in.
  std::vector<uint8_t> block = exifBlock(withResolution(72, 150, 1, 2));
  std::copy(block.begin() + 42, block.begin() + 46, block.begin() + 54);
  const UprightExif read = uprightExif(block);
  EXPECT_FALSE(read.hasResolution);
  const ExifResolution before = exifResolutionOf(read.block);
  EXPECT_EQ(before.xNum, 72u);
  EXPECT_EQ(before.yNum, 72u);
  const ExifResolution after = exifResolutionOf(exifWithResolution(read.block, {3, {300, 1}, {150, 1}}));
  EXPECT_EQ(after.xNum, 72u);
  EXPECT_EQ(after.yNum, 72u);
  EXPECT_EQ(after.unit, 3);
}

// Fractions in lowest terms, and brought within 32 bits close to their value.
TEST(TiffResolution, RationalsFitThirtyTwoBits) {
  EXPECT_EQ(tiffRationalOf(11811 * 254, 10000).num, 1499997u);
  EXPECT_EQ(tiffRationalOf(11811 * 254, 10000).den, 5000u);
  const uint64_t num = uint64_t(0x7FFFFFFF) * 254, den = 10000;
  const TiffRational r = tiffRationalOf(num, den);
  EXPECT_NEAR(double(r.num) / r.den, double(num) / den, double(num) / den * 1e-9);
  EXPECT_EQ(tiffRationalOf(uint64_t(1) << 40, 1).num, UINT32_MAX);
  EXPECT_EQ(tiffRationalOf(uint64_t(1) << 40, 1).den, 1u);
  EXPECT_EQ(tiffRationalOf(7, 0).den, 0u);
  const TiffRational small = tiffRationalOf(3, uint64_t(1) << 40);
  EXPECT_NEAR(double(small.num) / small.den, 3.0 / double(uint64_t(1) << 40), 1e-9);
}

// The resolution a read picture keeps: the file's own density where it
// gives a unit (a note when the EXIF says another), else the EXIF's. The
// XMP turns only with a picture its EXIF turns.
TEST(ImageMetadata, ResolutionAndXmpAsKept) {
  using U = Resolution::Unit;
  const std::string xmp6 = xmpPacket("6");
  struct Case {
    const char* what;
    Resolution file;
    std::vector<uint8_t> exif;  // empty: none
    const char* density;
    Resolution want;
    const char* note;  // "" for none
    std::string xmp;   // the XMP kept
    std::string xmpIn = "";  // the XMP read; empty: one of orientation 6
  };
  const std::string xmp300 = xmpPacketOf("tiff:XResolution=\"300/1\" tiff:YResolution=\"300/1\"");
  const Case cases[] = {
      {"no JFIF: the EXIF's", {}, exifBlock(withResolution(72, 72, 1, 2)), "JFIF density", {U::kPerInch, 72, 72}, "",
       xmpPacket("1")},
      {"a JFIF aspect: the EXIF's", {U::kAspect, 1, 2}, exifBlock(withResolution(300, 300, 1, 0)), "JFIF density",
       {U::kPerInch, 300, 300}, "", xmpPacket("1")},
      {"per centimetre, whole", {}, exifBlock(withResolution(118, 118, 1, 3)), "pHYs", {U::kPerCentimetre, 118, 118}, "",
       xmpPacket("1")},
      {"per centimetre, not whole", {}, exifBlock(withResolution(11811, 11811, 100, 3)), "pHYs",
       {U::kPerMetre, 11811, 11811}, "", xmpPacket("1")},
      {"both agree", {U::kPerInch, 300, 300}, exifBlock(withResolution(300, 300, 1, 2)), "JFIF density",
       {U::kPerInch, 300, 300}, "", xmpPacket("1")},
      {"a pHYs rounding the EXIF's dpi: the EXIF's", {U::kPerMetre, 11811, 11811},
       exifBlock(withResolution(300, 300, 1, 2)), "pHYs", {U::kPerInch, 300, 300}, "", xmpPacket("1")},
      {"a pHYs rounding the EXIF's 72 dpi: the EXIF's", {U::kPerMetre, 2835, 2835},
       exifBlock(withResolution(72, 72, 1, 2)), "pHYs", {U::kPerInch, 72, 72}, "", xmpPacket("1")},
      {"a pHYs of the EXIF's whole centimetres: the EXIF's", {U::kPerMetre, 11800, 11800},
       exifBlock(withResolution(118, 118, 1, 3)), "pHYs", {U::kPerCentimetre, 118, 118}, "", xmpPacket("1")},
      {"a pHYs near the EXIF's fraction of an inch: the pHYs", {U::kPerMetre, 11815, 11815},
       exifBlock(withResolution(3001, 3001, 10, 2)), "pHYs", {U::kPerMetre, 11815, 11815}, "", xmpPacket("1")},
      {"a pHYs within a millionth of the EXIF's but not its rounding: the pHYs", {U::kPerMetre, 787401, 787401},
       exifBlock(withResolution(20000, 20000, 1, 2)), "pHYs", {U::kPerMetre, 787401, 787401}, "", xmpPacket("1")},
      {"both disagree", {U::kPerInch, 300, 300}, exifBlock(withResolution(72, 72, 1, 2)), "JFIF density",
       {U::kPerInch, 300, 300},
       "its JFIF density (300 x 300 an inch) and its EXIF resolution (72 x 72 an inch) differ: the JFIF density is "
       "kept, and written into the EXIF",
       xmpPacket("1")},
      {"an EXIF of no unit", {}, exifBlock(withResolution(72, 72, 1, 1)), "JFIF density", {}, "", xmpPacket("1")},
      {"XMP only", {U::kPerInch, 96, 96}, {}, "JFIF density", {U::kPerInch, 96, 96}, "", xmp6},
      {"XMP only, a pHYs rounding its dpi: the XMP's", {U::kPerMetre, 11811, 11811}, {}, "pHYs", {U::kPerInch, 300, 300},
       "", xmp300, xmp300},
      {"XMP and an EXIF of another dpi: the pHYs", {U::kPerMetre, 11811, 11811}, exifBlock(withResolution(72, 72, 1, 2)),
       "pHYs", {U::kPerMetre, 11811, 11811},
       "its pHYs (11811 x 11811 a metre) and its EXIF resolution (72 x 72 an inch) differ: the pHYs is kept, and "
       "written into the EXIF",
       xmp300, xmp300},
      {"XMP only, a JFIF density: the JFIF's", {U::kPerCentimetre, 118, 118}, {}, "JFIF density",
       {U::kPerCentimetre, 118, 118}, "", xmp300, xmp300},
      {"an EXIF of orientation 1", {}, exifBlock(ExifShape{false, 1}), "pHYs", {}, "", xmp6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageMetadata m;
    m.resolution = c.file;
    keepExifAndXmp(m, c.exif.empty() ? nullptr : &c.exif, c.xmpIn.empty() ? &xmp6 : &c.xmpIn, c.density);
    EXPECT_EQ(int(m.resolution.unit), int(c.want.unit));
    EXPECT_EQ(m.resolution.x, c.want.x);
    EXPECT_EQ(m.resolution.y, c.want.y);
    EXPECT_EQ(m.notes, *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
    EXPECT_EQ(m.xmp, c.xmp);
  }
}

TEST(Orientation, EachTurnIsTheTestsOwn) {
  // Pictures of several tiles of the turn, with part tiles at their edges.
  for (int channels : {3, 4})
    for (int depth : {8, 16})
      for (int orientation = 0; orientation <= 9; ++orientation) {
        SCOPED_TRACE(std::to_string(orientation) + " at " + std::to_string(channels) + " x " + std::to_string(depth));
        const FileImage stored =
            imageFrom(75, 41, channels, depth, [](int32_t x, int32_t y, int c) { return x * 31 + y * 7 + c * 1000; });
        FileImage im = stored;
        im.metadata.resolution = {Resolution::Unit::kPerInch, 300, 150};
        makeUpright(im, orientation);
        const FileImage want = shownAs(stored, orientation);
        EXPECT_EQ(im.width, want.width);
        EXPECT_EQ(im.height, want.height);
        EXPECT_TRUE(im.data == want.data);
        EXPECT_EQ(im.metadata.resolution.x, want.width == stored.width ? 300u : 150u);
        EXPECT_EQ(im.metadata.resolution.y, want.width == stored.width ? 150u : 300u);
      }
}

Resolution perInch(uint32_t x, uint32_t y) { return {Resolution::Unit::kPerInch, x, y}; }

// A profile's text form read back to its bytes: as ImageMagick writes it,
// as exiftool does (a name of two words), with CR LF line ends and as
// klhost writes it; a text that is not that form, or falls short of its
// length or passes the most taken, is refused.
TEST(RawProfile, TheTextFormOfEachWriter) {
  const std::vector<uint8_t> bytes = iptcDatasets("Harbour at dawn");
  std::string oddDigit = rawProfile("iptc", bytes);
  oddDigit.insert(oddDigit.size() - 1, "a");
  struct Row {
    const char* what;
    std::string text;
    bool read;
  } rows[] = {
      {"ImageMagick's", rawProfile("iptc", bytes), true},
      {"exiftool's name of two words", rawProfile("IPTC profile", bytes), true},
      {"CR LF line ends", withCrLf(rawProfile("IPTC profile", bytes)), true},
      {"klhost's own", rawProfileText("iptc", bytes), true},
      {"no line after the name", "\niptc", false},
      {"no length", "\niptc\n\n", false},
      {"the digits fall short", rawProfile("iptc", bytes).substr(0, 40), false},
      {"a character that is no digit", [&] { std::string t = rawProfile("iptc", bytes); t[t.size() - 3] = 'g'; return t; }(), false},
      {"a length past the most taken", "\niptc\n 99999999999\n00", false},
      {"an odd digit after the bytes is not read", oddDigit, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> got;
    ASSERT_EQ(rawProfileBytes(r.text, 1 << 20, got), r.read);
    if (r.read) {
      EXPECT_EQ(got, bytes);
    }
  }
}

// The resolution as JFIF and pHYs hold it, read back apart from klhost.
// A 300 dpi JPEG is 11811 pixels a metre in PNG and 300 dpi again from it;
// the sample's 37.8 pixels a centimetre stay exact from PNG to PNG and are
// 96 dpi in JPEG; a resolution JFIF cannot hold is left out with a note.
TEST(Resolution, KeptFromFormatToFormat) {
  FileImage im = imageFrom(6, 4, 3, 8, [](int32_t x, int32_t y, int c) { return x * 40 + y * 9 + c; });
  im.metadata.resolution = perInch(300, 300);
  const std::vector<uint8_t> jpeg = encodeImage(im, FileFormat::Jpeg);
  const Density d = jfifDensityOf(jpeg);
  EXPECT_EQ(d.unit, 1);
  EXPECT_EQ(d.x, 300u);
  EXPECT_EQ(d.y, 300u);
  const std::vector<uint8_t> png = encodeImage(decodeImage(jpeg, "in.jpg"), FileFormat::Png);
  const std::vector<Chunk> phys = chunksOf(png, "pHYs");
  ASSERT_EQ(phys.size(), 1u);
  EXPECT_EQ(be32(phys[0].data, 0), 11811u);
  EXPECT_EQ(be32(phys[0].data, 4), 11811u);
  EXPECT_EQ(phys[0].data[8], 1);
  const Density back = jfifDensityOf(encodeImage(decodeImage(png, "in.png"), FileFormat::Jpeg));
  EXPECT_EQ(back.unit, 1);
  EXPECT_EQ(back.x, 300u);

  const std::vector<uint8_t> sample = [] {
    std::ifstream f(std::string(KL_SOURCE_DIR) + "/samples/coffee.png", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  const std::vector<Chunk> samplePhys = chunksOf(sample, "pHYs");
  ASSERT_EQ(samplePhys.size(), 1u);
  ASSERT_EQ(be32(samplePhys[0].data, 0), 3780u);
  const FileImage coffee = decodeImage(sample, "coffee.png");
  EXPECT_EQ(chunksOf(encodeImage(coffee, FileFormat::Png), "pHYs")[0].data, samplePhys[0].data);
  const Density coffeeJpeg = jfifDensityOf(encodeImage(coffee, FileFormat::Jpeg));
  EXPECT_EQ(coffeeJpeg.unit, 1);
  EXPECT_EQ(coffeeJpeg.x, 96u);

  FileImage fine = im;
  fine.metadata.resolution = {Resolution::Unit::kPerMetre, 3000000, 3000000};  // 76200 dpi
  EXPECT_EQ(leaveOutMetadataTheFormatCannotHold(fine, FileFormat::Png).size(), 0u);
  const std::vector<std::string> notes = leaveOutMetadataTheFormatCannotHold(fine, FileFormat::Jpeg);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("does not fit JPEG's density"), std::string::npos) << notes[0];
  EXPECT_EQ(jfifDensityOf(encodeImage(fine, FileFormat::Jpeg)).unit, 0);

  // Pixels of another aspect than square, and no resolution at all.
  FileImage aspect = im;
  aspect.metadata.resolution = {Resolution::Unit::kAspect, 2, 3};
  const std::vector<uint8_t> aspectPng = encodeImage(decodeImage(encodeImage(aspect, FileFormat::Jpeg), "a.jpg"), FileFormat::Png);
  EXPECT_EQ(chunksOf(aspectPng, "pHYs")[0].data, std::vector<uint8_t>({0, 0, 0, 2, 0, 0, 0, 3, 0}));
  FileImage none = im;
  none.metadata.resolution = {};
  EXPECT_TRUE(chunksOf(encodeImage(decodeImage(encodeImage(none, FileFormat::Jpeg), "n.jpg"), FileFormat::Png), "pHYs").empty());
}

}  // namespace
