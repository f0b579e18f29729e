// Photoshop's image resources ("8BIM" blocks, as a JPEG's APP13 segment
// and ImageMagick's 8bim profile hold them), of which klhost keeps one:
// the IPTC-IIM datasets (resource 0x0404: caption, keywords, copyright,
// by-line). The others (thumbnails of the unfiltered photo, a resolution
// of their own) are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace klhost {

// What a resource block holds of the IPTC: the data of its first 0x0404
// resource, byte for byte (empty: none), and whether it holds further
// 0x0404 resources or resources of other kinds too. Every length is checked
// against the block: a resource that does not fit ends the walk, keeping
// what came before it.
struct PhotoshopIptc {
  std::vector<uint8_t> iptc;
  bool otherResources = false;
  bool secondIptc = false;
};
PhotoshopIptc iptcOfPhotoshopResources(const uint8_t* block, size_t size);

// What is said of the resources left out of a block; empty when none are.
std::string photoshopResourcesNote(const PhotoshopIptc& found);

// A resource block of the one IPTC resource, as Photoshop writes it (an
// empty name, the data padded to an even length).
std::vector<uint8_t> photoshopResourcesOfIptc(const std::vector<uint8_t>& iptc);

// The header of a JPEG's APP13 segment of image resources, its NUL included.
constexpr char kPhotoshopSegmentHeader[] = "Photoshop 3.0";
constexpr size_t kPhotoshopSegmentHeaderBytes = sizeof kPhotoshopSegmentHeader;

}  // namespace klhost
