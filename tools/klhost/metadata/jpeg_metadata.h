// A JPEG's metadata: the EXIF and XMP APP1 segments, the IPTC in an APP13
// segment of Photoshop's resources, and the JFIF density,
// read from libjpeg's saved markers and written back as segments.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tools/klhost/metadata/image_metadata.h"

namespace klhost {

// The APP1 and APP13 segments libjpeg is to keep for jpegMetadata; before jpeg_read_header.
void saveJpegMetadataMarkers(j_decompress_ptr cinfo);
// The metadata of a JPEG whose header was read, made upright (image_metadata.h).
ImageMetadata jpegMetadata(j_decompress_ptr cinfo);

// What of `m` a JPEG segment cannot hold, left out of it: one note for each.
std::vector<std::string> dropWhatJpegCannotHold(ImageMetadata& m);
// The density, before jpeg_start_compress.
void setJpegDensity(j_compress_ptr cinfo, const ImageMetadata& m);
// The EXIF, XMP and IPTC segments, after jpeg_start_compress; what does not fit
// one segment is left out (dropWhatJpegCannotHold says so beforehand).
void writeJpegMetadataMarkers(j_compress_ptr cinfo, const ImageMetadata& m);

}  // namespace klhost
