/*
 * Carries a JPEG's metadata between libjpeg and ImageMetadata: the JFIF density plus the EXIF, XMP
 * and Photoshop IPTC segments. saveJpegMetadataMarkers must run before jpeg_read_header so libjpeg
 * keeps the APP1 and APP13 segments that jpegMetadata later walks. On writing,
 * dropWhatJpegCannotHold clears whatever would not fit one segment or JFIF's density fields.
 * setJpegDensity then fills cinfo's density. writeJpegMetadataMarkers emits the segments, which
 * libjpeg accepts only after jpeg_start_compress and before the first scanline.
 */
#include "tools/klhost/metadata/jpeg_metadata.h"

#include <cstring>

#include "tools/klhost/metadata/photoshop_resources.h"

namespace klhost {

namespace {

// The literal's explicit and implicit NULs make six bytes, all of which are written. Reading
// compares only the first five, so any pad byte is accepted.
const char kExifHeader[] = "Exif\0";                            // and a pad byte
// kXmpHeaderBytes counts the NUL (29 bytes), so a match needs the terminator and the written
// segment carries it.
const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";        // and its NUL
const char kExtendedXmpHeader[] = "http://ns.adobe.com/xmp/extension/";
constexpr size_t kExifHeaderBytes = 6, kXmpHeaderBytes = sizeof kXmpHeader;
// A segment's data after its two length bytes.
constexpr size_t kMaxSegmentData = 65533;
// The IPTC's resource around it: "8BIM", its number, an empty name, its
// length, and a pad byte for an odd length.
constexpr size_t kMaxIptcInSegment = kMaxSegmentData - kPhotoshopSegmentHeaderBytes - 12 - 1;

// A segment shorter than the header is rejected before memcmp, so the compare never reads past its
// data.
bool startsWith(const jpeg_saved_marker_ptr m, const char* header, size_t length) {
  return m->data_length >= length && std::memcmp(m->data, header, length) == 0;
}

}  // namespace

// 0xFFFF keeps each segment whole, whatever its length.
void saveJpegMetadataMarkers(j_decompress_ptr cinfo) {
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
}

ImageMetadata jpegMetadata(j_decompress_ptr cinfo) {
  ImageMetadata m;
  // A density of 0 says nothing, so the resolution stays kNone.
  if (cinfo->saw_JFIF_marker && cinfo->X_density > 0 && cinfo->Y_density > 0) {
    Resolution& r = m.resolution;
    r.x = cinfo->X_density, r.y = cinfo->Y_density;
    // 1:1 without a unit is JFIF's way of saying nothing.
    if (cinfo->density_unit == 1) r.unit = Resolution::Unit::kPerInch;
    if (cinfo->density_unit == 2) r.unit = Resolution::Unit::kPerCentimetre;
    // Unit 0 with equal sides leaves the unit kNone even though x and y are set.
    if (cinfo->density_unit == 0 && r.x != r.y) r.unit = Resolution::Unit::kAspect;
  }
  std::vector<uint8_t> exif, resources;
  std::string xmp;
  bool haveExif = false, haveXmp = false, extendedXmp = false;
  // The first segment of each kind is the picture's; a camera writes one.
  // Photoshop's resources may go on over several segments, in order.
  for (jpeg_saved_marker_ptr s = cinfo->marker_list; s; s = s->next) {
    // Every Photoshop segment's payload is appended in file order, so resources split across
    // segments are read as one run.
    if (s->marker == JPEG_APP0 + 13 && startsWith(s, kPhotoshopSegmentHeader, kPhotoshopSegmentHeaderBytes))
      resources.insert(resources.end(), s->data + kPhotoshopSegmentHeaderBytes, s->data + s->data_length);
    if (s->marker != JPEG_APP0 + 1) continue;
    if (!haveExif && startsWith(s, kExifHeader, kExifHeaderBytes - 1) && s->data_length >= kExifHeaderBytes) {
      // The TIFF block starts after "Exif", the NUL and the pad byte, at offset 6.
      exif.assign(s->data + kExifHeaderBytes, s->data + s->data_length);
      haveExif = true;
    } else if (!haveXmp && startsWith(s, kXmpHeader, kXmpHeaderBytes)) {
      // The packet is everything after the header's NUL.
      xmp.assign(reinterpret_cast<const char*>(s->data) + kXmpHeaderBytes, s->data_length - kXmpHeaderBytes);
      haveXmp = true;
    } else if (startsWith(s, kExtendedXmpHeader, sizeof kExtendedXmpHeader)) {
      extendedXmp = true;
    }
  }
  // A null pointer tells keepExifAndXmp that the kind is absent.
  keepExifAndXmp(m, haveExif ? &exif : nullptr, haveXmp ? &xmp : nullptr, "JFIF density");
  PhotoshopIptc iptc = iptcOfPhotoshopResources(resources.data(), resources.size());
  m.iptc = std::move(iptc.iptc);
  const std::string resourcesNote = photoshopResourcesNote(iptc);
  if (!resourcesNote.empty()) m.notes.push_back(resourcesNote);
  if (extendedXmp) m.notes.push_back("its extended XMP (the part of its XMP in further segments) is left out of the output");
  return m;
}

std::vector<std::string> dropWhatJpegCannotHold(ImageMetadata& m) {
  std::vector<std::string> notes;
  // The limit is 65533 - 6 = 65527 bytes.
  if (m.exif.size() > kMaxSegmentData - kExifHeaderBytes) {
    notes.push_back("the EXIF (" + std::to_string(m.exif.size()) + " bytes) is more than a JPEG segment holds: it is left out");
    m.exif.clear();
  }
  // The limit is 65533 - 29 = 65504 bytes.
  if (m.xmp.size() > kMaxSegmentData - kXmpHeaderBytes) {
    notes.push_back("the XMP (" + std::to_string(m.xmp.size()) + " bytes) is more than a JPEG segment holds: it is left out");
    m.xmp.clear();
  }
  if (m.iptc.size() > kMaxIptcInSegment) {
    notes.push_back("the IPTC (" + std::to_string(m.iptc.size()) + " bytes) is more than a JPEG segment holds: it is left out");
    m.iptc.clear();
  }
  uint8_t unit;
  uint16_t x, y;
  // For example, 100000 pixels an inch exceeds JFIF's 65535 and is dropped with a note.
  if (m.resolution.unit != Resolution::Unit::kNone && !jfifDensity(m.resolution, unit, x, y)) {
    notes.push_back("the resolution (" + std::to_string(m.resolution.x) + " x " + std::to_string(m.resolution.y) +
                    " pixels a unit) does not fit JPEG's density: it is left out");
    m.resolution = {};
  }
  return notes;
}

void setJpegDensity(j_compress_ptr cinfo, const ImageMetadata& m) {
  uint8_t unit;
  uint16_t x, y;
  // Where no density fits, cinfo keeps whatever density it already had.
  if (!jfifDensity(m.resolution, unit, x, y)) return;
  cinfo->density_unit = unit;
  cinfo->X_density = x;
  cinfo->Y_density = y;
}

void writeJpegMetadataMarkers(j_compress_ptr cinfo, const ImageMetadata& m) {
  auto segment = [cinfo](const char* header, size_t headerBytes, const uint8_t* data, size_t size) {
    // A payload that is empty or too long is skipped without a note.
    if (size == 0 || size > kMaxSegmentData - headerBytes) return;
    std::vector<uint8_t> bytes(header, header + headerBytes);
    bytes.insert(bytes.end(), data, data + size);
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, bytes.data(), unsigned(bytes.size()));
  };
  // The EXIF and XMP say the density the JFIF segment says.
  std::vector<uint8_t> exif = m.exif;
  std::string xmp = m.xmp;
  TiffResolution density;
  // When tiffResolutionOfJfif fails, `density` is unused and both copies stay unchanged.
  matchResolution(exif, xmp, tiffResolutionOfJfif(m.resolution, density), density);
  // A packet its new numbers make too long for the segment stays as it was.
  if (xmp.size() > kMaxSegmentData - kXmpHeaderBytes) xmp = m.xmp;
  segment(kExifHeader, kExifHeaderBytes, exif.data(), exif.size());
  segment(kXmpHeader, kXmpHeaderBytes, reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size());
  if (m.iptc.empty() || m.iptc.size() > kMaxIptcInSegment) return;
  std::vector<uint8_t> photoshop(kPhotoshopSegmentHeader, kPhotoshopSegmentHeader + kPhotoshopSegmentHeaderBytes);
  const std::vector<uint8_t> resource = photoshopResourcesOfIptc(m.iptc);
  photoshop.insert(photoshop.end(), resource.begin(), resource.end());
  jpeg_write_marker(cinfo, JPEG_APP0 + 13, photoshop.data(), unsigned(photoshop.size()));
}

}  // namespace klhost
