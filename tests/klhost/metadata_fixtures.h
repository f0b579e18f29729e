// EXIF blocks, JPEG segments and PNG chunks for the metadata tests, built
// and walked here byte by byte, apart from klhost's own readers.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "tests/klhost/hostile_images.h"
#include "tools/klhost/images/image_io.h"

namespace kltest {

// Bytes in a TIFF block's order.
struct TiffBytes {
  bool big = false;
  std::vector<uint8_t> b;
  void u16(uint16_t v) {
    b.push_back(uint8_t(big ? v >> 8 : v));
    b.push_back(uint8_t(big ? v : v >> 8));
  }
  void u32(uint32_t v) {
    u16(uint16_t(big ? v >> 16 : v));
    u16(uint16_t(big ? v : v >> 16));
  }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
  }
  void text(const char* s, size_t n) { b.insert(b.end(), s, s + n); }
  // One IFD entry; returns where its value or offset lies.
  size_t entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag), u16(type), u32(count);
    const size_t at = b.size();
    if (type == 3 && count == 1)
      u16(uint16_t(value)), u16(0);
    else
      u32(value);
    return at;
  }
};

// An EXIF block as a camera writes it: IFD0 (the maker's name, an
// Orientation unless it is 0, a link to the Exif IFD), the Exif IFD (the
// date taken) and, with `thumbnail`, IFD1 and its JPEG thumbnail: last, or
// `thumbnailFirst` between IFD0's data and the Exif IFD's; with `pixelX`,
// the Exif IFD's PixelXDimension (a SHORT) and PixelYDimension (a LONG).
struct ExifShape {
  bool bigEndian = false;
  int orientation = 1;
  bool thumbnail = false;
  bool thumbnailFirst = false;
  uint16_t pixelX = 0;
  uint32_t pixelY = 0;
  bool longOrientation = false;  // the Orientation as one LONG, not a SHORT
  // With xResolution: IFD0's XResolution and YResolution (RATIONALs over
  // resolutionDen) and, unless it is 0, its ResolutionUnit.
  uint32_t xResolution = 0, yResolution = 0, resolutionDen = 1;
  uint16_t resolutionUnit = 0;
  // With thumbnailFirst and no thumbnail: zeros where it would lie, no IFD1.
  bool thumbnailBlanked = false;
  // IFD1's offset and length of the thumbnail in place of its own; 0: its own.
  uint32_t thumbnailOffset = 0, thumbnailLength = 0;
};

constexpr char kCameraMake[] = "KlCam Model 7";            // 14 bytes with its NUL
constexpr char kDateTaken[] = "2026:12:17 10:11:12";       // 20 bytes with its NUL
constexpr char kThumbnailBytes[] = "THUMBNAIL-OF-THE-UNFILTERED-PHOTO";

inline std::vector<uint8_t> exifBlock(const ExifShape& s) {
  TiffBytes t;
  t.big = s.bigEndian;
  t.text(s.bigEndian ? "MM" : "II", 2);
  t.u16(42);
  t.u32(8);
  const uint16_t entries = uint16_t((s.orientation ? 3 : 2) + (s.xResolution ? 2 : 0) + (s.resolutionUnit ? 1 : 0));
  t.u16(entries);
  const size_t makeAt = t.entry(0x010F, 2, sizeof kCameraMake, 0);
  if (s.orientation) t.entry(0x0112, s.longOrientation ? 4 : 3, 1, uint32_t(s.orientation));
  const size_t xAt = s.xResolution ? t.entry(0x011A, 5, 1, 0) : 0;
  const size_t yAt = s.xResolution ? t.entry(0x011B, 5, 1, 0) : 0;
  if (s.resolutionUnit) t.entry(0x0128, 3, 1, s.resolutionUnit);
  const size_t exifLinkAt = t.entry(0x8769, 4, 1, 0);
  const size_t ifd1LinkAt = t.b.size();
  t.u32(0);
  t.put32(makeAt, uint32_t(t.b.size()));
  t.text(kCameraMake, sizeof kCameraMake);
  if (s.xResolution) {
    t.put32(xAt, uint32_t(t.b.size())), t.u32(s.xResolution), t.u32(s.resolutionDen);
    t.put32(yAt, uint32_t(t.b.size())), t.u32(s.yResolution), t.u32(s.resolutionDen);
  }
  size_t thumbnailAt = 0;
  if (s.thumbnail && s.thumbnailFirst) thumbnailAt = t.b.size(), t.text(kThumbnailBytes, sizeof kThumbnailBytes);
  if (s.thumbnailBlanked && s.thumbnailFirst) t.b.resize(t.b.size() + sizeof kThumbnailBytes, 0);
  t.put32(exifLinkAt, uint32_t(t.b.size()));
  t.u16(s.pixelX ? 3 : 1);
  const size_t dateAt = t.entry(0x9003, 2, sizeof kDateTaken, 0);
  if (s.pixelX) t.entry(0xA002, 3, 1, s.pixelX), t.entry(0xA003, 4, 1, s.pixelY);
  t.u32(0);
  t.put32(dateAt, uint32_t(t.b.size()));
  t.text(kDateTaken, sizeof kDateTaken);
  if (s.thumbnail) {
    t.put32(ifd1LinkAt, uint32_t(t.b.size()));
    t.u16(2);
    const size_t offsetAt = t.entry(0x0201, 4, 1, 0);
    t.entry(0x0202, 4, 1, s.thumbnailLength ? s.thumbnailLength : sizeof kThumbnailBytes);
    t.u32(0);
    if (!s.thumbnailFirst) thumbnailAt = t.b.size(), t.text(kThumbnailBytes, sizeof kThumbnailBytes);
    t.put32(offsetAt, s.thumbnailOffset ? s.thumbnailOffset : uint32_t(thumbnailAt));
  }
  return t.b;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

inline bool holds(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The value of the first Orientation entry of a little- or big-endian
// block's IFD0, and its IFD0's link to IFD1; -1 where the block has none.
inline std::pair<int, long> orientationAndLink(const std::vector<uint8_t>& b) {
  if (b.size() < 8) return {-1, -1};
  const bool big = b[0] == 'M';
  auto u16 = [&](size_t at) { return big ? b[at] << 8 | b[at + 1] : b[at + 1] << 8 | b[at]; };
  auto u32 = [&](size_t at) { return big ? uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2)) : uint32_t(u16(at + 2)) << 16 | uint32_t(u16(at)); };
  const size_t ifd0 = u32(4), count = size_t(u16(ifd0));
  int orientation = -1;
  for (size_t i = 0; i < count; ++i)
    if (u16(ifd0 + 2 + 12 * i) == 0x0112 && orientation < 0) orientation = u16(ifd0 + 2 + 12 * i + 8);
  return {orientation, long(u32(ifd0 + 2 + 12 * count))};
}

// IFD0's XResolution and YResolution (numerator and denominator) and
// ResolutionUnit of a little- or big-endian block; zeros where it has none.
struct ExifResolution {
  uint32_t xNum = 0, xDen = 0, yNum = 0, yDen = 0;
  int unit = 0;
  bool operator==(const ExifResolution& o) const {
    return xNum == o.xNum && xDen == o.xDen && yNum == o.yNum && yDen == o.yDen && unit == o.unit;
  }
};
inline ExifResolution exifResolutionOf(const std::vector<uint8_t>& b) {
  ExifResolution r;
  if (b.size() < 8) return r;
  const bool big = b[0] == 'M';
  auto u16 = [&](size_t at) { return big ? b[at] << 8 | b[at + 1] : b[at + 1] << 8 | b[at]; };
  auto u32 = [&](size_t at) { return big ? uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2)) : uint32_t(u16(at + 2)) << 16 | uint32_t(u16(at)); };
  const size_t ifd0 = u32(4), count = size_t(u16(ifd0));
  for (size_t i = 0; i < count; ++i) {
    const size_t e = ifd0 + 2 + 12 * i;
    const int tag = u16(e);
    if (tag == 0x011A) r.xNum = u32(u32(e + 8)), r.xDen = u32(u32(e + 8) + 4);
    if (tag == 0x011B) r.yNum = u32(u32(e + 8)), r.yDen = u32(u32(e + 8) + 4);
    if (tag == 0x0128) r.unit = u16(e + 8);
  }
  return r;
}

// ---- Orientation ---------------------------------------------------------------------------

inline klhost::FileImage quarterTurnClockwise(const klhost::FileImage& s) {
  klhost::FileImage t = s;
  t.width = s.height, t.height = s.width;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      for (int c = 0; c < s.channels; ++c) t.set(s.height - 1 - y, x, c, s.at(x, y, c));
  return t;
}
inline klhost::FileImage mirrored(const klhost::FileImage& s) {
  klhost::FileImage t = s;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      for (int c = 0; c < s.channels; ++c) t.set(s.width - 1 - x, y, c, s.at(x, y, c));
  return t;
}
// The stored picture as EXIF's orientation says it is shown, by the
// test's own quarter turns and mirror.
inline klhost::FileImage shownAs(klhost::FileImage im, int orientation) {
  const int turns[9] = {0, 0, 0, 2, 2, 1, 1, 3, 3};
  const bool mirror[9] = {false, false, true, false, true, true, false, true, false};
  if (orientation < 1 || orientation > 8) return im;
  for (int i = 0; i < turns[orientation]; ++i) im = quarterTurnClockwise(im);
  return mirror[orientation] ? mirrored(im) : im;
}

// ---- JPEG segments -------------------------------------------------------------------------

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> data;  // after the two length bytes
};

// The segments from SOI up to the first scan.
inline std::vector<Segment> jpegSegments(const std::vector<uint8_t>& f) {
  std::vector<Segment> out;
  size_t at = 2;
  while (at + 4 <= f.size() && f[at] == 0xFF && f[at + 1] != 0xDA) {
    const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
    if (length < 2 || at + 2 + length > f.size()) break;
    out.push_back({f[at + 1], std::vector<uint8_t>(f.begin() + long(at + 4), f.begin() + long(at + 2 + length))});
    at += 2 + length;
  }
  return out;
}

// The data of the APP1 segments whose data starts with `header` (its NUL
// included), after that header.
inline std::vector<std::vector<uint8_t>> app1Payloads(const std::vector<uint8_t>& f, const std::string& header) {
  std::vector<std::vector<uint8_t>> out;
  for (const Segment& s : jpegSegments(f))
    if (s.marker == 0xE1 && s.data.size() >= header.size() && std::memcmp(s.data.data(), header.data(), header.size()) == 0)
      out.emplace_back(s.data.begin() + long(header.size()), s.data.end());
  return out;
}
inline const std::string kExifSegmentHeader("Exif\0\0", 6);
inline const std::string kXmpSegmentHeader("http://ns.adobe.com/xap/1.0/\0", 29);

// The file with a segment put right after SOI and the JFIF segment, if any.
inline std::vector<uint8_t> withJpegSegment(std::vector<uint8_t> f, uint8_t marker, const std::vector<uint8_t>& data) {
  size_t at = 2;
  if (f.size() > 6 && f[2] == 0xFF && f[3] == 0xE0) at += 2 + (size_t(f[4]) << 8 | f[5]);
  std::vector<uint8_t> s = {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
  s.insert(s.end(), data.begin(), data.end());
  f.insert(f.begin() + long(at), s.begin(), s.end());
  return f;
}

inline std::vector<uint8_t> withPrefix(const std::string& header, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The JFIF segment's unit and densities; unit -1 when there is none.
struct Density {
  int unit = -1;
  unsigned x = 0, y = 0;
};
inline Density jfifDensityOf(const std::vector<uint8_t>& f) {
  for (const Segment& s : jpegSegments(f))
    if (s.marker == 0xE0 && s.data.size() >= 12 && std::memcmp(s.data.data(), "JFIF\0", 5) == 0)
      return {s.data[7], unsigned(s.data[8] << 8 | s.data[9]), unsigned(s.data[10] << 8 | s.data[11])};
  return {};
}

// ---- PNG chunks ----------------------------------------------------------------------------

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

inline std::vector<Chunk> pngChunks(const std::vector<uint8_t>& f) {
  std::vector<Chunk> out;
  size_t at = 8;
  while (at + 12 <= f.size()) {
    const size_t length = size_t(f[at]) << 24 | size_t(f[at + 1]) << 16 | size_t(f[at + 2]) << 8 | f[at + 3];
    if (at + 12 + length > f.size()) break;
    out.push_back({std::string(f.begin() + long(at + 4), f.begin() + long(at + 8)),
                   std::vector<uint8_t>(f.begin() + long(at + 8), f.begin() + long(at + 8 + length))});
    at += 12 + length;
  }
  return out;
}

inline std::vector<Chunk> chunksOf(const std::vector<uint8_t>& f, const std::string& type) {
  std::vector<Chunk> out;
  for (Chunk& c : pngChunks(f))
    if (c.type == type) out.push_back(std::move(c));
  return out;
}

// A chunk's bytes: length, type, data and CRC.
inline std::vector<uint8_t> pngChunkBytes(const std::string& type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  appendPngChunk(c, type.c_str(), data);
  return c;
}

// The file with a chunk put right after IHDR, its CRC computed.
inline std::vector<uint8_t> withPngChunk(std::vector<uint8_t> f, const std::string& type, const std::vector<uint8_t>& data) {
  const std::vector<uint8_t> c = pngChunkBytes(type, data);
  f.insert(f.begin() + 33, c.begin(), c.end());  // signature 8, IHDR 25
  return f;
}

// The file with a chunk put after the image data, right before IEND.
inline std::vector<uint8_t> withPngChunkAtTheEnd(std::vector<uint8_t> f, const std::string& type,
                                                 const std::vector<uint8_t>& data) {
  const std::vector<uint8_t> c = pngChunkBytes(type, data);
  f.insert(f.end() - 12, c.begin(), c.end());
  return f;
}

inline uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// An uncompressed iTXt chunk's data holding an XMP packet.
inline std::vector<uint8_t> xmpChunkData(const std::string& packet) {
  std::string d("XML:com.adobe.xmp\0\0\0\0\0", 22);
  d += packet;
  return std::vector<uint8_t>(d.begin(), d.end());
}

// ---- Files with metadata --------------------------------------------------------------------

// `jpeg` with an EXIF and an XMP segment right after its JFIF segment (the
// EXIF first); either left out when empty.
inline std::vector<uint8_t> jpegWith(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& exif,
                                     const std::string& xmp) {
  std::vector<uint8_t> f = jpeg;
  if (!xmp.empty()) f = withJpegSegment(f, 0xE1, withPrefix(kXmpSegmentHeader, std::vector<uint8_t>(xmp.begin(), xmp.end())));
  if (!exif.empty()) f = withJpegSegment(f, 0xE1, withPrefix(kExifSegmentHeader, exif));
  return f;
}

// `png` with a pHYs, an eXIf and an XMP iTXt chunk right after IHDR, in that
// order; each left out when empty.
inline std::vector<uint8_t> pngWith(const std::vector<uint8_t>& png, const std::vector<uint8_t>& phys,
                                    const std::vector<uint8_t>& exif, const std::string& xmp) {
  std::vector<uint8_t> f = png;
  if (!xmp.empty()) f = withPngChunk(f, "iTXt", xmpChunkData(xmp));
  if (!exif.empty()) f = withPngChunk(f, "eXIf", exif);
  if (!phys.empty()) f = withPngChunk(f, "pHYs", phys);
  return f;
}

// Whether a text is well-formed XML as far as a packet's goes: one root
// element, tags that close in order, attribute values quoted without '<',
// comments, processing instructions and CDATA closed, no DTD, and '&' only
// as a reference. A check of the test's own, apart from klhost's reader.
inline bool wellFormedXml(const std::string& x) {
  std::vector<std::string> open;
  bool root = false;
  size_t i = 0;
  auto nameAt = [&](size_t& k) {
    const size_t b = k;
    while (k < x.size() && (std::isalnum(static_cast<unsigned char>(x[k])) || std::strchr(":_-.", x[k]) ||
                            static_cast<unsigned char>(x[k]) >= 0x80))
      ++k;
    return x.substr(b, k - b);
  };
  auto blanks = [&](size_t& k) {
    while (k < x.size() && std::strchr(" \t\r\n", x[k]) && x[k]) ++k;
  };
  auto closedBy = [&](const char* end) {
    const size_t e = x.find(end, i);
    if (e == std::string::npos) return false;
    i = e + std::strlen(end);
    return true;
  };
  while (i < x.size()) {
    if (x[i] == '&') {
      const size_t semi = x.find(';', i);
      if (semi == std::string::npos || semi == i + 1) return false;
      i = semi + 1;
    } else if (x[i] != '<') {
      if (open.empty() && !std::strchr(" \t\r\n", x[i]) && !(i < 3 && static_cast<unsigned char>(x[i]) >= 0x80)) return false;
      ++i;
    } else if (x.compare(i, 2, "<?") == 0) {
      if (!closedBy("?>")) return false;
    } else if (x.compare(i, 4, "<!--") == 0) {
      if (!closedBy("-->")) return false;
    } else if (x.compare(i, 9, "<![CDATA[") == 0) {
      if (open.empty() || !closedBy("]]>")) return false;
    } else if (x.compare(i, 2, "</") == 0) {
      i += 2;
      const std::string n = nameAt(i);
      blanks(i);
      if (open.empty() || open.back() != n || i >= x.size() || x[i] != '>') return false;
      open.pop_back(), ++i;
    } else {
      ++i;
      const std::string n = nameAt(i);
      if (n.empty() || (open.empty() && root)) return false;
      root = true;
      for (;;) {
        blanks(i);
        if (i >= x.size()) return false;
        if (x[i] == '>') { open.push_back(n), ++i; break; }
        if (x.compare(i, 2, "/>") == 0) { i += 2; break; }
        if (nameAt(i).empty()) return false;
        blanks(i);
        if (i >= x.size() || x[i] != '=') return false;
        ++i, blanks(i);
        if (i >= x.size() || (x[i] != '"' && x[i] != '\'')) return false;
        const size_t end = x.find(x[i], i + 1);
        if (end == std::string::npos || x.find('<', i) < end) return false;
        i = end + 1;
      }
    }
  }
  return root && open.empty();
}

// Whether two texts differ only in their numbers: split into runs of
// digits, '/' and '.' and the bytes between them, every byte between is
// the same.
inline bool sameButNumbers(const std::string& a, const std::string& b) {
  auto words = [](const std::string& s) {
    std::vector<std::string> out(1);
    bool inNumber = false;
    for (char c : s) {
      const bool number = std::isdigit(static_cast<unsigned char>(c)) || c == '/' || c == '.';
      if (number != inNumber) out.emplace_back(), inNumber = number;
      if (!number)
        out.back() += c;
      else
        out.back() = "#";  // a number's text itself may change
    }
    return out;
  };
  return words(a) == words(b);
}

// A packet whose picture's rdf:Description declares tiff:, exif:, xmp: and
// dc: and holds `attributes` and `body`.
inline std::string xmpPacketOf(const std::string& attributes, const std::string& body = "") {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n <rdf:Description rdf:about=\"\""
         " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
         " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + body +
         "</rdf:Description>\n </rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

inline std::string xmpPacket(const std::string& orientation) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
         "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "tiff:Orientation=\"" + orientation + "\"><dc:creator><rdf:Seq><rdf:li>A. Photographer</rdf:li></rdf:Seq>"
         "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// ---- Text chunks, as other tools write the metadata into a PNG ------------------------------

inline std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
  out.resize(size);
  return out;
}

inline std::string inflated(const uint8_t* data, size_t size) {
  std::string out;
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  unsigned char piece[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = piece, z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(piece), sizeof piece - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

// A tEXt chunk's data, and a zTXt one's (deflated, method 0).
inline std::vector<uint8_t> tEXtData(const std::string& keyword, const std::string& text) {
  return bytesOf(keyword + std::string(1, '\0') + text);
}
inline std::vector<uint8_t> zTXtData(const std::string& keyword, const std::string& text) {
  std::vector<uint8_t> d = bytesOf(keyword + std::string(2, '\0'));
  const std::vector<uint8_t> z = deflated(text);
  d.insert(d.end(), z.begin(), z.end());
  return d;
}

// ImageMagick's text of a profile ("Raw profile type NAME"): a newline, the
// name, the length in eight columns, then two hex digits a byte, a newline
// before every 36 bytes, and one at the end.
inline std::string rawProfile(const std::string& name, const std::vector<uint8_t>& bytes) {
  char length[16];
  std::snprintf(length, sizeof length, "%8u", unsigned(bytes.size()));
  std::string t = "\n" + name + "\n" + length;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    t += (i % 36 == 0 ? "\n" : "") + std::string(hex);
  }
  return t + "\n";
}

// `text` in UTF-16, little-endian, after its byte-order mark, as some
// writers store a packet: a NUL after every ASCII byte.
inline std::string utf16le(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string(1, c) + '\0';
  return out;
}

// The text with each line ended by CR LF, as a Windows tool may write it.
inline std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The bytes of a profile's text, read back by the digits alone.
inline std::vector<uint8_t> rawProfileBytesOf(const std::string& text) {
  size_t at = text.find('\n', 1);
  at = text.find_first_not_of(' ', at + 1);
  size_t end = at;
  const size_t length = std::stoul(text.substr(at), &end);
  std::vector<uint8_t> out;
  std::string digits;
  for (size_t i = at + end; i < text.size(); ++i)
    if (std::isxdigit(static_cast<unsigned char>(text[i]))) digits += text[i];
  for (size_t i = 0; i + 2 <= digits.size() && out.size() < length; i += 2)
    out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The text of each tEXt, zTXt or iTXt chunk keyed `keyword`, with the chunk's type.
inline std::vector<std::pair<std::string, std::string>> textsOf(const std::vector<uint8_t>& f, const std::string& keyword) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Chunk& c : pngChunks(f)) {
    if (c.type != "tEXt" && c.type != "zTXt" && c.type != "iTXt") continue;
    if (c.data.size() <= keyword.size() || std::memcmp(c.data.data(), keyword.c_str(), keyword.size() + 1) != 0) continue;
    const uint8_t* p = c.data.data() + keyword.size() + 1;
    const uint8_t* end = c.data.data() + c.data.size();
    if (c.type == "tEXt") {
      out.emplace_back(c.type, std::string(p, end));
    } else if (c.type == "zTXt") {
      out.emplace_back(c.type, inflated(p + 1, size_t(end - p - 1)));
    } else {
      const bool compressed = p[0] != 0;
      p += 2;
      for (int field = 0; field < 2; ++field) p = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p))) + 1;
      out.emplace_back(c.type, compressed ? inflated(p, size_t(end - p)) : std::string(p, end));
    }
  }
  return out;
}

// ---- IPTC ------------------------------------------------------------------------------------

// IPTC-IIM datasets as a newsroom's tool writes them: record 2's caption
// (2:120), by-line (2:80) and copyright (2:116).
inline std::vector<uint8_t> iptcDatasets(const std::string& caption) {
  std::vector<uint8_t> d = {0x1C, 2, 0, 0, 2, 0, 4};  // the record's version
  for (const auto& [tag, text] : {std::make_pair(120, caption), std::make_pair(80, std::string("A. Photographer")),
                                  std::make_pair(116, std::string("(c) 2026 A. Photographer"))}) {
    d.insert(d.end(), {0x1C, 2, uint8_t(tag), uint8_t(text.size() >> 8), uint8_t(text.size())});
    d.insert(d.end(), text.begin(), text.end());
  }
  return d;
}

// One of Photoshop's image resources: "8BIM", its number, an empty name,
// its length and data, padded to an even length.
inline std::vector<uint8_t> photoshopResource(uint16_t id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r(12 + data.size() + data.size() % 2, 0);
  std::memcpy(r.data(), "8BIM", 4);
  r[4] = uint8_t(id >> 8), r[5] = uint8_t(id);
  for (int i = 0; i < 4; ++i) r[8 + size_t(i)] = uint8_t(data.size() >> (24 - 8 * i));
  std::copy(data.begin(), data.end(), r.begin() + 12);
  return r;
}
inline const std::string kPhotoshopHeader("Photoshop 3.0\0", 14);

// The resources of a block, by number and data.
inline std::vector<std::pair<uint16_t, std::vector<uint8_t>>> photoshopResources(const std::vector<uint8_t>& b) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
  size_t at = 0;
  while (at + 12 <= b.size() && std::memcmp(b.data() + at, "8BIM", 4) == 0) {
    const size_t name = (size_t(b[at + 6]) + 2) & ~size_t(1);
    const size_t length = be32(b, at + 6 + name);
    const size_t data = at + 10 + name;
    if (data + length > b.size()) break;
    out.emplace_back(uint16_t(b[at + 4] << 8 | b[at + 5]),
                     std::vector<uint8_t>(b.begin() + long(data), b.begin() + long(data + length)));
    at = data + length + length % 2;
  }
  return out;
}

// The resources of a JPEG's APP13 segments of Photoshop's.
inline std::vector<std::pair<uint16_t, std::vector<uint8_t>>> jpegPhotoshopResources(const std::vector<uint8_t>& f) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
  for (const Segment& s : jpegSegments(f))
    if (s.marker == 0xED && s.data.size() >= 14 && std::memcmp(s.data.data(), kPhotoshopHeader.data(), 14) == 0)
      for (auto& r : photoshopResources(std::vector<uint8_t>(s.data.begin() + 14, s.data.end()))) out.push_back(r);
  return out;
}

}  // namespace kltest
