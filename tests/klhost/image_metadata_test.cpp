// A picture's metadata in klhost's hands: the EXIF block made upright (from
// sound and from damaged or hostile blocks), the XMP's orientation, the
// pixels turned upright, and the resolution kept from format to format.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/metadata_fixtures.h"
#include "tools/klhost/exif_block.h"
#include "tools/klhost/image_io.h"
#include "tools/klhost/orientation.h"
#include "tools/klhost/xmp_packet.h"

namespace {

using namespace klhost;
using namespace kltest;

// A sound block made upright is the block the camera would have written
// for an upright picture without a thumbnail, byte for byte, in either
// byte order (its pixel sides swapped by a quarter turn); a thumbnail that
// does not come last costs the whole block.
TEST(ExifBlock, UprightIsTheCamerasOwnBlockWithoutThumbnail) {
  for (bool big : {false, true})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(orientation) + (big ? " big-endian" : " little-endian"));
      const bool turned = orientation >= 5;
      const std::vector<uint8_t> upright = exifBlock({big, 1, false, false, uint16_t(turned ? 30 : 4000), turned ? 4000u : 30u});
      for (bool thumbnail : {false, true}) {
        const UprightExif got = uprightExif(exifBlock({big, orientation, thumbnail, false, 4000, 30}));
        EXPECT_EQ(got.orientation, orientation);
        EXPECT_EQ(got.block, upright);
        EXPECT_EQ(got.note, "");
      }
      const UprightExif first = uprightExif(exifBlock({big, orientation, true, true}));
      EXPECT_EQ(first.orientation, orientation);
      EXPECT_TRUE(first.block.empty());
      EXPECT_NE(first.note.find("thumbnail does not come after"), std::string::npos) << first.note;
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
      {"Orientation a LONG", patched(24, {4, 0}), 1, true, "not one number"},
      {"Orientation three SHORTs far away", patched(24, {3, 0, 3, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}), 1, true,
       "not one number"},
      {"Orientation of an unknown type, 2^32 - 1 of them", patched(24, {99, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 1, true,
       "not one number"},
      {"IFD1 beyond the block", patched(46, {0xFF, 0xFF, 0xFF, 0x7F}), 6, true, ""},
      {"IFD1 cut short", cut(sound.size() - sizeof kThumbnailBytes - 8), 6, true, ""},
      {"thumbnail beyond the block", cut(sound.size() - sizeof kThumbnailBytes), 6, true, ""},
      {"Exif IFD beyond the block", patched(42, {0xFF, 0xFF, 0xFF, 0xFF}), 6, true, ""},
      {"links that loop back to IFD0", selfLinks, 1, true, ""},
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

TEST(XmpPacket, EveryTiffOrientationBecomesOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"<d tiff:Orientation=\"6\"/>", "<d tiff:Orientation=\"1\"/>"},
      {"<d\ttiff:Orientation = '8' a='b'/>", "<d\ttiff:Orientation = '1' a='b'/>"},
      {"<tiff:Orientation>6</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
      {"<tiff:Orientation > 3 </tiff:Orientation>", "<tiff:Orientation >1</tiff:Orientation>"},
      {"<a tiff:Orientation=\"5\"/><b tiff:Orientation=\"7\"/>", "<a tiff:Orientation=\"1\"/><b tiff:Orientation=\"1\"/>"},
      {"<d xtiff:Orientation=\"6\"/>", "<d xtiff:Orientation=\"6\"/>"},  // another name
      {"<d tiff:OrientationX=\"6\"/>", "<d tiff:OrientationX=\"6\"/>"},
      {"<d tiff:Orientation=\"" + std::string(40, '6') + "\"/>", "<d tiff:Orientation=\"" + std::string(40, '6') + "\"/>"},
      {"<d tiff:Orientation=\"6", "<d tiff:Orientation=\"6"},  // cut short
      {" tiff:Orientation", " tiff:Orientation"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(xmpWithOrientationOne(in), want) << in;
  EXPECT_EQ(xmpWithOrientationOne(xmpPacket("6")), xmpPacket("1"));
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
