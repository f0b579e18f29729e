// A picture's EXIF: a TIFF block (byte order, IFD0 with its sub-IFDs, the
// thumbnail's IFD1), read from untrusted files. Every offset and count is
// checked against the block before it is used, each IFD is looked at once
// (links that loop back are not followed), and the work is a few passes
// over the block's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/klhost/metadata/tiff_resolution.h"

namespace klhost {

struct UprightExif {
  // The picture's EXIF Orientation, one SHORT or LONG of 1 to 8; 1 too
  // where the tag is absent or cannot be used (then `note` says why).
  int orientation = 1;
  // The block to keep with the upright picture: its Orientation set to 1
  // and, for a quarter turn, its PixelXDimension and PixelYDimension
  // swapped, in place; its thumbnail (IFD1) unlinked and cut off, or where
  // it lies among the rest of the data, its bytes made zero. Empty when it
  // cannot be kept (then `note` says why).
  std::vector<uint8_t> block;
  std::string note;
  // IFD0's XResolution and YResolution (one RATIONAL each, neither part 0)
  // and ResolutionUnit (1 to 3; 2, inches, where it is absent), as stored.
  bool hasResolution = false;
  TiffResolution resolution;
};

// The EXIF of a picture that is about to be turned upright. The thumbnail
// is cut off where it comes after all of IFD0's data, as cameras write it;
// elsewhere its bytes are made zero where they lie inside the block and
// apart from its IFDs, and the block is not kept where they do not.
UprightExif uprightExif(const std::vector<uint8_t>& block);

// The block with IFD0's XResolution, YResolution and ResolutionUnit made
// `r`, in place, where it has them (a RATIONAL and a SHORT); it gains none.
// A block without a ResolutionUnit is in inches: its resolution is written
// in inches, or left as it is when `r` has no unit. A block that cannot be
// read is returned as it is.
std::vector<uint8_t> exifWithResolution(const std::vector<uint8_t>& block, const TiffResolution& r);

}  // namespace klhost
