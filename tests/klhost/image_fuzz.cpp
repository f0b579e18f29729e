// Fuzz target of klhost's image reading (PNG and JPEG through libpng and
// libjpeg, with its own size checks and its alpha, grey, palette and 16-bit
// paths, its EXIF, XMP, IPTC and resolution, wherever the file carries
// them: chunks after the image data, PNG text forms, Photoshop resources).
// A file either is refused with ImageError or gives an image whose shape
// and samples agree; small images must also survive a PNG round trip, and
// their metadata, made upright when read, a round trip through PNG and JPEG
// unchanged but for the resolution of the EXIF and XMP, which become the
// density written.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/fuzz_require.h"
#include "tools/klhost/images/image_io.h"

using kltest::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  klhost::FileImage im;
  try {
    im = klhost::decodeImage(std::vector<uint8_t>(data, data + size), "fuzz");
  } catch (const klhost::ImageError&) {
    return 0;
  }
  require(im.width >= 1 && im.width <= klhost::kMaxSide && im.height >= 1 && im.height <= klhost::kMaxSide);
  require(im.channels == 3 || im.channels == 4);
  require(im.depth == 8 || im.depth == 16);
  require(im.data.size() == size_t(im.width) * size_t(im.height) * size_t(im.channels) * im.sampleBytes());
  // A few hundred bytes of JPEG may hold millions of pixels: the round trip
  // is for small images.
  if (im.sampleCount() <= 4096) {
    std::string dropped;
    const klhost::FileImage back = klhost::decodeImage(klhost::encodeImage(im, klhost::FileFormat::Png, &dropped), "back");
    require(back.width == im.width && back.height == im.height && back.channels == im.channels &&
            back.depth == im.depth && back.data == im.data);
    // libpng may not read back a profile it wrote (an iCCP chunk shorter than
    // 92 bytes), so a profile comes back whole or not at all.
    require(back.iccProfile.empty() || (dropped.empty() && back.iccProfile == im.iccProfile));
    klhost::ImageMetadata toPng = im.metadata;
    klhost::TiffResolution density;
    klhost::matchResolution(toPng.exif, toPng.xmp, klhost::tiffResolutionOfPng(im.metadata.resolution, density), density);
    require(back.metadata.exif == toPng.exif && back.metadata.xmp == toPng.xmp && back.metadata.iptc == im.metadata.iptc);
    require(back.metadata.storedOrientation == 1 && back.metadata.notes.empty());
    int unit = 0, backUnit = 0;
    uint32_t x = 0, y = 0, backX = 0, backY = 0;
    require(klhost::pngPhysical(im.metadata.resolution, unit, x, y) ==
            klhost::pngPhysical(back.metadata.resolution, backUnit, backX, backY));
    require(unit == backUnit && x == backX && y == backY);
    klhost::FileImage forJpeg = im;
    klhost::leaveOutMetadataTheFormatCannotHold(forJpeg, klhost::FileFormat::Jpeg);
    const klhost::FileImage fromJpeg = klhost::decodeImage(klhost::encodeImage(forJpeg, klhost::FileFormat::Jpeg), "back.jpg");
    klhost::ImageMetadata toJpeg = forJpeg.metadata;
    klhost::matchResolution(toJpeg.exif, toJpeg.xmp, klhost::tiffResolutionOfJfif(forJpeg.metadata.resolution, density),
                            density);
    require(fromJpeg.metadata.exif == toJpeg.exif && fromJpeg.metadata.iptc == forJpeg.metadata.iptc);
    // An XMP its new numbers make too long for a segment is written as it was.
    require(fromJpeg.metadata.xmp == toJpeg.xmp || fromJpeg.metadata.xmp == forJpeg.metadata.xmp);
    require(fromJpeg.width == im.width && fromJpeg.height == im.height);
  }
  return 0;
}
