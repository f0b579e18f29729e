// Pictures tagged with an EXIF Orientation, through klhost as a person runs
// it: the filter sees them upright, --rect is in the upright picture's
// coordinates, the output is upright; an orientation that cannot be used
// counts as upright, with a note.
#include <gtest/gtest.h>

#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/klhost_runner.h"
#include "tests/klhost/metadata_fixtures.h"

namespace {

using kltest::ExifShape;
using kltest::exifBlock;
using kltest::shownAs;
using kltest::writeBytes;

// One JPEG's bytes with its Orientation set to each of 1 to 8 and its
// pixels untouched, and the same picture as a PNG tagged in its eXIf:
// each run gives what klhost gives for a PNG of the test's own turn or
// flip of the JPEG's decoded picture, with the same look and the same
// rectangle (one that fits the picture both ways round, so a rectangle
// taken in the stored picture's coordinates shows).
TEST(Orientation, ATaggedPictureIsFilteredAndWrittenUpright) {
  TempDir dir;
  const std::vector<uint8_t> jpeg = encodeImage(pattern(48, 30, 3, 8), FileFormat::Jpeg);
  const std::vector<std::string> look = {"-q", "-p", "Dravel Size=0.5", "-p", "Edge Strength=1", "--rect", "3,2,21,26"};
  auto run = [&](const std::string& in, const std::string& out) {
    std::vector<std::string> args = look;
    args.push_back(in), args.push_back(out);
    const Outcome r = klhost(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return readImage(out);
  };
  const FileImage stored = decodeImage(jpeg, "stored.jpg");
  ASSERT_EQ(stored.width, 48);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::vector<uint8_t> tagged =
        kltest::withJpegSegment(jpeg, 0xE1, kltest::withPrefix(kltest::kExifSegmentHeader, exifBlock({false, orientation})));
    writeBytes(dir / "tagged.jpg", tagged);
    const FileImage want = run(saved(dir, "upright.png", shownAs(stored, orientation)), dir / "want.png");
    for (const char* out : {"got.png", "got.jpg"}) {
      const FileImage got = run(dir / "tagged.jpg", dir / out);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      if (out == std::string("got.png")) {
        EXPECT_TRUE(got.data == want.data);
      }
    }
  }
  // The same from a PNG's eXIf, big-endian.
  for (int orientation : {3, 6, 7}) {
    SCOPED_TRACE("PNG " + std::to_string(orientation));
    writeBytes(dir / "tagged.png", kltest::withPngChunk(encodeImage(stored, FileFormat::Png), "eXIf", exifBlock({true, orientation})));
    const FileImage want = run(saved(dir, "upright.png", shownAs(stored, orientation)), dir / "want.png");
    const FileImage got = run(dir / "tagged.png", dir / "got.png");
    EXPECT_EQ(got.width, want.width);
    EXPECT_TRUE(got.data == want.data);
  }
}

// An Orientation outside 1 to 8, or an EXIF that cannot be read, counts as
// 1: the picture is filtered as it is stored, and the user is told.
TEST(Orientation, AnUnusableOrientationCountsAsUprightWithANote) {
  TempDir dir;
  const std::vector<uint8_t> jpeg = encodeImage(pattern(40, 24, 3, 8), FileFormat::Jpeg);
  writeBytes(dir / "plain.jpg", jpeg);
  Outcome plain = klhost(dir, {"-q", "-p", "drsz=0.5", dir / "plain.jpg", dir / "plain.png"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::vector<uint8_t> damaged = exifBlock({false, 6});
  damaged[4] = 0xF0;  // IFD0 far beyond the block
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {exifBlock({false, 9}), "its EXIF Orientation 9 is not one of 1 to 8: the picture is taken as upright"},
      {exifBlock({true, 0xFFFF}), "its EXIF Orientation 65535 is not one of 1 to 8"},
      {damaged, "its EXIF data is damaged (its first IFD lies outside it): the picture is taken as upright, and its "
                "EXIF is left out of the output"},
  };
  for (const auto& [block, note] : cases) {
    SCOPED_TRACE(note);
    writeBytes(dir / "in.jpg", kltest::withJpegSegment(jpeg, 0xE1, kltest::withPrefix(kltest::kExifSegmentHeader, block)));
    const Outcome r = klhost(dir, {"-p", "drsz=0.5", dir / "in.jpg", dir / "out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("klhost: note: " + dir / "in.jpg" + ": " + note), std::string::npos) << r.err;
    EXPECT_TRUE(readImage(dir / "out.png").data == readImage(dir / "plain.png").data);
    EXPECT_EQ(klhost(dir, {"-q", dir / "in.jpg", dir / "quiet.png"}).err, "");
  }
}

}  // namespace
