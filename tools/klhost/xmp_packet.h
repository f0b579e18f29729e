// A picture's XMP packet, from untrusted files: its tiff:Orientation made 1
// for a picture that has been turned upright.
#pragma once

#include <string>

namespace klhost {

// The packet with the value of every tiff:Orientation, as an attribute
// (tiff:Orientation="6") or an element (<tiff:Orientation>6</...>), set to 1.
// A value of more than a few characters is no orientation and is left as it
// is. One pass over the packet.
std::string xmpWithOrientationOne(const std::string& packet);

}  // namespace klhost
