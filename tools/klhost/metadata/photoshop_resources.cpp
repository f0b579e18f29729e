/*
 * Walks a block of Photoshop image resources to keep the first IPTC resource's data and flag what
 * else the block held, turns those flags into a note, and builds a block of one IPTC resource.
 * Reading and writing share one layout: "8BIM", a two-byte big-endian number, a padded name, a
 * four-byte big-endian length and the padded data.
 */
#include "tools/klhost/metadata/photoshop_resources.h"

#include <cstring>

namespace klhost {

namespace {

constexpr uint16_t kIptcResource = 0x0404;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

PhotoshopIptc iptcOfPhotoshopResources(const uint8_t* block, size_t size) {
  PhotoshopIptc found;
  bool haveIptc = false;
  size_t at = 0;
  // Each resource: "8BIM", its number, its name (a length byte and the
  // bytes, padded to an even count), its data's length and its data
  // (padded to an even count).
  while (size - at >= 12 && std::memcmp(block + at, "8BIM", 4) == 0) {
    const uint16_t id = uint16_t(block[at + 4] << 8 | block[at + 5]);
    // The length byte plus the name, rounded up to even: a name of 0 bytes takes (0 + 2) & ~1 = 2
    // bytes, one of 3 takes 5 & ~1 = 4.
    const size_t nameBytes = (size_t(block[at + 6]) + 2) & ~size_t(1);
    // Written as a subtraction so it cannot overflow; the loop's test keeps size - at at 12 or
    // more, so size - at - 6 does not wrap.
    if (size - at - 6 < nameBytes + 4) break;
    const size_t lengthAt = at + 6 + nameBytes;
    const size_t length = be32(block + lengthAt);
    if (size - lengthAt - 4 < length) break;
    const uint8_t* data = block + lengthAt + 4;
    if (id == kIptcResource && !haveIptc) {
      found.iptc.assign(data, data + length);
      haveIptc = true;
    } else if (id == kIptcResource) {
      found.secondIptc = true;
    } else {
      found.otherResources = true;
    }
    at = lengthAt + 4 + length;
    // Odd-length data carries one pad byte, skipped unless the block ends right after the data.
    if (length % 2 && at < size) ++at;
  }
  return found;
}

std::string photoshopResourcesNote(const PhotoshopIptc& found) {
  if (found.otherResources)
    return "its Photoshop resources other than the IPTC (such as a thumbnail or a resolution) are left out of the "
           "output";
  // When both flags are set, only the other-resources note is returned.
  return found.secondIptc ? "a second copy of the IPTC is left out of the output" : "";
}

std::vector<uint8_t> photoshopResourcesOfIptc(const std::vector<uint8_t>& iptc) {
  // An empty name takes two bytes: its zero length byte and one pad byte.
  std::vector<uint8_t> block = {'8', 'B', 'I', 'M', uint8_t(kIptcResource >> 8), uint8_t(kIptcResource), 0, 0};
  const uint32_t n = uint32_t(iptc.size());
  for (int shift = 24; shift >= 0; shift -= 8) block.push_back(uint8_t(n >> shift));
  block.insert(block.end(), iptc.begin(), iptc.end());
  if (iptc.size() % 2) block.push_back(0);
  return block;
}

}  // namespace klhost
