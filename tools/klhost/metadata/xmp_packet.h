// A picture's XMP packet, from untrusted files, made to say what klhost
// writes: its orientation and sides once the picture is turned, its
// resolution once a density is written. Only the numbers of the picture's
// own properties change (xmp_properties.h), every other byte stays as it
// was; a packet that is not well-formed, or a property whose value is no
// number, is left as it is.
#pragma once

#include <string>

#include "tools/klhost/metadata/tiff_resolution.h"

namespace klhost {

// The packet of a picture turned upright from its EXIF `orientation`: for 2
// to 8 every tiff:Orientation becomes 1, and for 5 to 8 (a quarter turn)
// exif:PixelXDimension and exif:PixelYDimension swap, and so do
// tiff:ImageWidth and tiff:ImageLength, where the packet has both of the
// pair. Any other orientation leaves the packet as it is.
std::string xmpMadeUpright(const std::string& packet, int orientation);

// The resolution the packet states: its first tiff:XResolution and
// tiff:YResolution, in its tiff:ResolutionUnit or else in inches; false
// where it states none, or the packet cannot be read.
bool xmpResolution(const std::string& packet, TiffResolution& out);

// The packet with tiff:XResolution, tiff:YResolution and tiff:ResolutionUnit
// made `r`, where it has them; it gains none. A packet without a
// tiff:ResolutionUnit is in inches: its resolution is written in inches, or
// left as it is when `r` has no unit.
std::string xmpWithResolution(const std::string& packet, const TiffResolution& r);

}  // namespace klhost
