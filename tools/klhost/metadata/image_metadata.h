// What a picture's file says about it besides its samples and ICC profile:
// its EXIF, its XMP and its resolution, as klhost keeps them from the file
// it reads to the file it writes, each in that format's own place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/klhost/metadata/tiff_resolution.h"

namespace klhost {

struct Resolution {
  // kNone: the file says nothing; kAspect: only the pixels' aspect ratio.
  enum class Unit : uint8_t { kNone, kAspect, kPerInch, kPerCentimetre, kPerMetre };
  Unit unit = Unit::kNone;
  uint32_t x = 0, y = 0;  // pixels a unit across and down
};

// JFIF's density (unit 0: aspect, 1: per inch, 2: per centimetre) and PNG's
// pHYs (unit 0: aspect, 1: per metre) for a resolution; false, the outputs
// left as they were, where there is none or it does not fit the format's
// fields. A resolution per metre becomes dots per inch in JFIF, one per
// inch or centimetre pixels per metre in PNG, both rounded.
bool jfifDensity(const Resolution& r, uint8_t& unit, uint16_t& x, uint16_t& y);
bool pngPhysical(const Resolution& r, int& unit, uint32_t& x, uint32_t& y);

// The density a JPEG's JFIF (a PNG's pHYs) is written with for `r`, as an
// EXIF or XMP states it: a resolution an inch or a centimetre in its own
// unit, pixels a metre as pixels a centimetre, exactly; false where none is
// written.
bool tiffResolutionOfJfif(const Resolution& r, TiffResolution& out);
bool tiffResolutionOfPng(const Resolution& r, TiffResolution& out);
// An EXIF's or XMP's resolution as klhost keeps it: per inch rounded, per
// centimetre as it is when whole, else per metre rounded; none for one
// without a unit or below 1.
Resolution resolutionOfTiff(const TiffResolution& r);

struct ImageMetadata {
  // The EXIF as a TIFF block, made upright when it was read (exif_block.h);
  // empty: none.
  std::vector<uint8_t> exif;
  // The XMP packet, made upright with the EXIF when it was read
  // (xmp_packet.h); empty: none.
  std::string xmp;
  // The IPTC-IIM datasets (Photoshop's resource 0x0404: caption, keywords,
  // copyright, by-line), kept byte for byte; empty: none.
  std::vector<uint8_t> iptc;
  Resolution resolution;
  // The EXIF Orientation the stored picture had; it is upright once read.
  int storedOrientation = 1;
  // What reading the file could not keep or use, for the user.
  std::vector<std::string> notes;
};

// A read picture's EXIF block and XMP packet as they are kept: made upright,
// with notes for what cannot be kept or used. Fills exif, xmp,
// storedOrientation and notes. `m.resolution` holds the file's own density
// (`densityName`: "JFIF density", "pHYs"): where it gives no unit, the
// EXIF's resolution takes its place; where both give one, the file's own
// is kept, with a note when they differ.
void keepExifAndXmp(ImageMetadata& m, const std::vector<uint8_t>* exif, const std::string* xmp,
                    const char* densityName);

// The EXIF block and XMP packet as a file written with the density
// `written` holds them: their resolution made that density (exif_block.h,
// xmp_packet.h); both as they are when `written` is false.
void matchResolution(std::vector<uint8_t>& exif, std::string& xmp, bool written, const TiffResolution& density);

// Largest XMP packet read (a PNG's compressed one included).
constexpr size_t kMaxXmpBytes = size_t(8) << 20;

}  // namespace klhost
