// Photoshop's image resources ("8BIM" blocks, as a JPEG's APP13 segment
// and ImageMagick's 8bim profile hold them), of which klhost keeps one:
// the IPTC-IIM datasets (resource 0x0404: caption, keywords, copyright,
// by-line). The others (thumbnails of the unfiltered photo, a resolution
// of their own) are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klhost {

// What a resource block holds of the IPTC: the data of its first 0x0404
// resource, byte for byte (empty: none), and whether it holds other
// resources too. Every length is checked against the block: a resource
// that does not fit ends the walk, keeping what came before it.
struct PhotoshopIptc {
  std::vector<uint8_t> iptc;
  bool otherResources = false;
};
PhotoshopIptc iptcOfPhotoshopResources(const uint8_t* block, size_t size);

// A resource block of the one IPTC resource, as Photoshop writes it (an
// empty name, the data padded to an even length).
std::vector<uint8_t> photoshopResourcesOfIptc(const std::vector<uint8_t>& iptc);

// What is said when a block's other resources are left out.
constexpr char kOtherPhotoshopResourcesNote[] =
    "its Photoshop resources other than the IPTC (such as a thumbnail or a resolution) are left out of the output";

// The header of a JPEG's APP13 segment of image resources, its NUL included.
constexpr char kPhotoshopSegmentHeader[] = "Photoshop 3.0";
constexpr size_t kPhotoshopSegmentHeaderBytes = sizeof kPhotoshopSegmentHeader;

}  // namespace klhost
