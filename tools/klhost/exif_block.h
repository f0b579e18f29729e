// A picture's EXIF: a TIFF block (byte order, IFD0 with its sub-IFDs, the
// thumbnail's IFD1), read from untrusted files. Every offset and count is
// checked against the block before it is used, each IFD is looked at once
// (links that loop back are not followed), and the work is a few passes
// over the block's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klhost {

struct UprightExif {
  // The picture's EXIF Orientation, 1 to 8; 1 too where the tag is absent
  // or cannot be used (then `note` says why).
  int orientation = 1;
  // The block to keep with the upright picture: its Orientation set to 1
  // and, for a quarter turn, its PixelXDimension and PixelYDimension
  // swapped, in place; its thumbnail (IFD1) unlinked and cut off. Empty
  // when it cannot be kept (then `note` says why).
  std::vector<uint8_t> block;
  std::string note;
};

// The EXIF of a picture that is about to be turned upright. The thumbnail
// is cut off where it comes after all of IFD0's data, as cameras write it;
// anywhere else the block is not kept.
UprightExif uprightExif(const std::vector<uint8_t>& block);

}  // namespace klhost
