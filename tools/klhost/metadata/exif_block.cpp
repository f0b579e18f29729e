#include "tools/klhost/metadata/exif_block.h"

#include <algorithm>
#include <cstring>

namespace klhost {

namespace {

constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kPixelXDimension = 0xA002, kPixelYDimension = 0xA003;
constexpr uint16_t kExifIfd = 0x8769, kGpsIfd = 0x8825, kInteroperabilityIfd = 0xA005;
// The thumbnail's data as IFD1 points at it: a JPEG, or strips or tiles.
constexpr uint16_t kThumbnailJpeg = 0x0201, kThumbnailJpegLength = 0x0202;
constexpr uint16_t kStripOffsets = 0x0111, kStripByteCounts = 0x0117;
constexpr uint16_t kTileOffsets = 0x0144, kTileByteCounts = 0x0145;
constexpr uint16_t kXResolution = 0x011A, kYResolution = 0x011B, kResolutionUnit = 0x0128;
constexpr uint16_t kShort = 3, kLong = 4, kRational = 5, kIfd = 13;
constexpr size_t kEntryBytes = 12;

// Bytes of one value of a TIFF type; 0 for a type TIFF does not define.
uint64_t typeBytes(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

struct Range {
  size_t begin = 0, end = 0;
};

bool overlap(Range a, Range b) { return a.begin < b.end && b.begin < a.end; }

// The block read in its byte order. Reads at unchecked places give 0:
// every caller checks first, so this only keeps a slip from reading out of
// bounds.
class Tiff {
 public:
  Tiff(uint8_t* bytes, size_t size) : b_(bytes), n_(size) {}
  size_t size() const { return n_; }
  bool holds(uint64_t at, uint64_t length) const { return at <= n_ && length <= n_ - at; }
  bool readHeader() {
    if (n_ < 8) return false;
    if (std::memcmp(b_, "II*\0", 4) == 0)
      big_ = false;
    else if (std::memcmp(b_, "MM\0*", 4) == 0)
      big_ = true;
    else
      return false;
    return true;
  }
  uint16_t u16(size_t at) const {
    if (!holds(at, 2)) return 0;
    return big_ ? uint16_t(b_[at] << 8 | b_[at + 1]) : uint16_t(b_[at + 1] << 8 | b_[at]);
  }
  uint32_t u32(size_t at) const {
    if (!holds(at, 4)) return 0;
    return big_ ? uint32_t(u16(at)) << 16 | u16(at + 2) : uint32_t(u16(at + 2)) << 16 | u16(at);
  }
  void put16(size_t at, uint16_t v) {
    if (!holds(at, 2)) return;
    b_[at] = uint8_t(big_ ? v >> 8 : v), b_[at + 1] = uint8_t(big_ ? v : v >> 8);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, uint16_t(big_ ? v >> 16 : v));
    put16(at + 2, uint16_t(big_ ? v : v >> 16));
  }
  void zero(size_t at, size_t length) {
    if (holds(at, length)) std::memset(b_ + at, 0, length);
  }

 private:
  uint8_t* b_;
  size_t n_;
  bool big_ = false;
};

// One IFD's table: its entry count, its entries and the link to the next.
struct Ifd {
  size_t at = 0;
  uint16_t count = 0;
  size_t entry(unsigned i) const { return at + 2 + i * kEntryBytes; }
  size_t link() const { return at + 2 + count * kEntryBytes; }
  Range table() const { return {at, link() + 4}; }
};

bool ifdAt(const Tiff& t, uint64_t offset, Ifd& ifd) {
  if (offset < 8 || !t.holds(offset, 2)) return false;
  ifd.at = size_t(offset);
  ifd.count = t.u16(ifd.at);
  return t.holds(ifd.at + 2, uint64_t(ifd.count) * kEntryBytes + 4);
}

// Where an entry's values lie: in the entry itself when they fit in four
// bytes, else at the offset it holds. Empty when they reach past the block
// or their type is unknown.
Range valuesOf(const Tiff& t, size_t entry) {
  const uint64_t length = typeBytes(t.u16(entry + 2)) * t.u32(entry + 4);
  if (length == 0) return {};
  const uint64_t at = length <= 4 ? entry + 8 : t.u32(entry + 8);
  if (!t.holds(at, length)) return {};
  return {size_t(at), size_t(at + length)};
}

// The i-th of an entry's SHORT or LONG values, within `values`.
uint32_t valueAt(const Tiff& t, size_t entry, Range values, uint32_t i) {
  return t.u16(entry + 2) == kShort ? t.u16(values.begin + 2 * size_t(i)) : t.u32(values.begin + 4 * size_t(i));
}

// The entry's one SHORT, LONG or IFD value: the offset of a sub-IFD.
bool oneOffset(const Tiff& t, size_t entry, uint32_t& offset) {
  const uint16_t type = t.u16(entry + 2);
  if (t.u32(entry + 4) != 1 || (type != kShort && type != kLong && type != kIfd)) return false;
  offset = type == kShort ? t.u16(entry + 8) : t.u32(entry + 8);
  return true;
}

// The end of an IFD's table and values, with the sub-IFDs its entries
// point at (IFD0: the Exif and GPS IFDs; those: the interoperability IFD),
// `depth` levels down. Only the first entry of each sub-IFD's tag is
// followed, so at most five IFDs are read, however the links loop. Each
// IFD's table is added to `tables`.
size_t dataEnd(const Tiff& t, const Ifd& ifd, int depth, std::vector<Range>& tables) {
  tables.push_back(ifd.table());
  size_t end = ifd.table().end;
  bool exifFollowed = false, gpsFollowed = false, interoperabilityFollowed = false;
  for (unsigned i = 0; i < ifd.count; ++i) {
    const size_t e = ifd.entry(i);
    end = std::max(end, valuesOf(t, e).end);
    const uint16_t tag = t.u16(e);
    bool* followed = depth == 2 && tag == kExifIfd               ? &exifFollowed
                     : depth == 2 && tag == kGpsIfd              ? &gpsFollowed
                     : depth == 1 && tag == kInteroperabilityIfd ? &interoperabilityFollowed
                                                                 : nullptr;
    if (!followed || *followed) continue;
    *followed = true;
    uint32_t offset = 0;
    Ifd sub;
    if (oneOffset(t, e, offset) && ifdAt(t, offset, sub)) end = std::max(end, dataEnd(t, sub, depth - 1, tables));
  }
  return end;
}

// The thumbnail's data that lies in the block before `cut` (where the rest
// of the EXIF's data ends) made zero: the part after `cut` is cut off with
// it. False, with nothing changed, where a part before `cut` reaches past
// the block, has no known length, or overlaps one of `kept` (the header and
// the tables of the IFDs kept). Offsets and lengths come in pairs of
// entries (the JPEG's offset and length, or the strips' or tiles' offsets
// and byte counts). The pieces are merged before they are cleared, so the
// work follows the block's size however they overlap.
bool blankThumbnailBefore(Tiff& t, const Ifd& ifd1, size_t cut, const std::vector<Range>& kept) {
  const uint16_t pairs[3][2] = {{kThumbnailJpeg, kThumbnailJpegLength},
                                {kStripOffsets, kStripByteCounts},
                                {kTileOffsets, kTileByteCounts}};
  std::vector<Range> pieces;
  for (const auto& pair : pairs) {
    size_t offsets = 0, lengths = 0;
    for (unsigned i = 0; i < ifd1.count; ++i) {
      const size_t e = ifd1.entry(i);
      if (t.u16(e) == pair[0] && !offsets) offsets = e;
      if (t.u16(e) == pair[1] && !lengths) lengths = e;
    }
    if (!offsets) continue;
    const uint16_t type = t.u16(offsets + 2);
    const Range at = valuesOf(t, offsets), length = lengths ? valuesOf(t, lengths) : Range{};
    if (type != kShort && type != kLong) return false;
    if (at.end == at.begin) return false;  // damaged: where the thumbnail lies is not known
    const uint32_t n = t.u32(offsets + 4);
    const bool lengthsFit = lengths && length.end > length.begin && t.u32(lengths + 4) == n &&
                            (t.u16(lengths + 2) == kShort || t.u16(lengths + 2) == kLong);
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t begin = valueAt(t, offsets, at, i);
      if (begin >= t.size() || begin >= cut) continue;  // outside the block, or cut off
      if (!lengthsFit) return false;
      const uint64_t size = valueAt(t, lengths, length, i);
      if (size == 0) continue;
      if (!t.holds(begin, size)) return false;
      pieces.push_back({size_t(begin), size_t(begin + size)});
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  for (const Range& p : pieces)
    for (const Range& k : kept)
      if (overlap(p, k)) return false;
  size_t cleared = 0;
  for (const Range& p : pieces) {
    const size_t from = std::max(p.begin, cleared);
    if (from < p.end) t.zero(from, p.end - from);
    cleared = std::max(cleared, p.end);
  }
  return true;
}

// The Exif IFD's PixelXDimension and PixelYDimension (the stored picture's
// sides), swapped for a picture turned a quarter: each a SHORT or a LONG,
// rewritten in its own type, and left as they are where the other's value
// does not fit it.
void swapPixelDimensions(Tiff& t, const Ifd& ifd0) {
  Ifd exif;
  uint32_t offset = 0;
  unsigned i = 0;
  while (i < ifd0.count && t.u16(ifd0.entry(i)) != kExifIfd) ++i;
  if (i == ifd0.count || !oneOffset(t, ifd0.entry(i), offset) || !ifdAt(t, offset, exif)) return;
  size_t x = 0, y = 0;
  uint32_t vx = 0, vy = 0;
  for (unsigned k = 0; k < exif.count; ++k) {
    const size_t e = exif.entry(k);
    const uint16_t tag = t.u16(e), type = t.u16(e + 2);
    if ((tag != kPixelXDimension && tag != kPixelYDimension) || t.u32(e + 4) != 1 || (type != kShort && type != kLong))
      continue;
    const uint32_t v = type == kShort ? t.u16(e + 8) : t.u32(e + 8);
    if (tag == kPixelXDimension && !x) x = e, vx = v;
    if (tag == kPixelYDimension && !y) y = e, vy = v;
  }
  auto fits = [&t](size_t e, uint32_t v) { return t.u16(e + 2) == kLong || v <= 0xFFFF; };
  if (!x || !y || !fits(x, vy) || !fits(y, vx)) return;
  auto put = [&t](size_t e, uint32_t v) {
    if (t.u16(e + 2) == kShort)
      t.put16(e + 8, uint16_t(v));
    else
      t.put32(e + 8, v);
  };
  put(x, vy), put(y, vx);
}

// IFD0's first XResolution and YResolution (one RATIONAL each, inside the
// block, apart from each other and the directory) and ResolutionUnit (one
// SHORT); 0 for each it has not.
struct ResolutionEntries {
  size_t x = 0, y = 0, unit = 0;
  bool unitFits = true;  // no ResolutionUnit, or one of 1 to 3
};

ResolutionEntries resolutionEntries(const Tiff& t, const Ifd& ifd0) {
  ResolutionEntries r;
  for (unsigned i = 0; i < ifd0.count; ++i) {
    const size_t e = ifd0.entry(i);
    const uint16_t tag = t.u16(e), type = t.u16(e + 2);
    const bool one = t.u32(e + 4) == 1;
    if ((tag == kXResolution || tag == kYResolution) && type == kRational && one && valuesOf(t, e).end) {
      size_t& at = tag == kXResolution ? r.x : r.y;
      if (!at) at = e;
    } else if (tag == kResolutionUnit && !r.unit && type == kShort && one) {
      r.unit = e;
    }
  }
  if (r.unit) r.unitFits = t.u16(r.unit + 8) >= 1 && t.u16(r.unit + 8) <= 3;
  // Values that lie over each other, the header or IFD0's table are no
  // resolution: rewriting one would change another.
  const Range x = r.x ? valuesOf(t, r.x) : Range{}, y = r.y ? valuesOf(t, r.y) : Range{};
  for (const Range v : {x, y})
    if (v.end && (overlap(v, {0, 8}) || overlap(v, ifd0.table()) || overlap(x, y))) r.x = r.y = 0;
  return r;
}

TiffRational rationalAt(const Tiff& t, size_t entry) {
  const size_t at = valuesOf(t, entry).begin;
  return {t.u32(at), t.u32(at + 4)};
}

}  // namespace

std::vector<uint8_t> exifWithResolution(const std::vector<uint8_t>& input, const TiffResolution& r) {
  std::vector<uint8_t> block = input;
  Tiff t(block.data(), block.size());
  Ifd ifd0;
  if (!t.readHeader() || !ifdAt(t, t.u32(4), ifd0)) return block;
  const ResolutionEntries at = resolutionEntries(t, ifd0);
  TiffResolution w = r;
  if (!at.unit && !tiffResolutionInInches(r, w)) return block;
  auto put = [&t](size_t entry, TiffRational v) {
    const size_t value = valuesOf(t, entry).begin;
    t.put32(value, v.num);
    t.put32(value + 4, v.den);
  };
  if (at.x) put(at.x, w.x);
  if (at.y) put(at.y, w.y);
  if (at.unit) t.put16(at.unit + 8, w.unit);
  return block;
}

UprightExif uprightExif(const std::vector<uint8_t>& input) {
  UprightExif out;
  std::vector<uint8_t> block = input;
  Tiff t(block.data(), block.size());
  Ifd ifd0;
  if (!t.readHeader() || !ifdAt(t, t.u32(4), ifd0)) {
    out.note = std::string("its EXIF data is damaged (") + (t.readHeader() ? "its first IFD lies outside it" : "no TIFF header") +
               "): the picture is taken as upright, and its EXIF is left out of the output";
    return out;
  }
  bool seen = false;
  for (unsigned i = 0; i < ifd0.count; ++i) {
    const size_t e = ifd0.entry(i);
    if (t.u16(e) != kOrientation) continue;
    const uint16_t type = t.u16(e + 2);
    const bool oneNumber = (type == kShort || type == kLong) && t.u32(e + 4) == 1;
    const uint32_t value = !oneNumber ? 0 : type == kShort ? t.u16(e + 8) : t.u32(e + 8);
    if (!seen && (value < 1 || value > 8))
      out.note = oneNumber
                     ? "its EXIF Orientation " + std::to_string(value) + " is not one of 1 to 8: the picture is taken as upright"
                     : std::string("its EXIF Orientation is not one number: the picture is taken as upright");
    else if (!seen)
      out.orientation = int(value);
    seen = true;
    // Every Orientation entry becomes one SHORT of 1, in place.
    t.put16(e + 2, kShort);
    t.put32(e + 4, 1);
    t.put32(e + 8, 0);
    t.put16(e + 8, 1);
  }
  if (out.orientation >= 5) swapPixelDimensions(t, ifd0);
  const ResolutionEntries r = resolutionEntries(t, ifd0);
  if (r.x && r.y && r.unitFits) {
    out.resolution = {r.unit ? t.u16(r.unit + 8) : uint16_t(2), rationalAt(t, r.x), rationalAt(t, r.y)};
    out.hasResolution = out.resolution.x.num && out.resolution.x.den && out.resolution.y.num && out.resolution.y.den;
  }
  const size_t link = ifd0.link();
  const uint32_t ifd1Offset = t.u32(link);
  if (ifd1Offset != 0) {
    t.put32(link, 0);
    std::vector<Range> kept = {{0, 8}};
    const size_t cut = dataEnd(t, ifd0, 2, kept);
    Ifd ifd1;
    if (ifd1Offset < t.size() && ifdAt(t, ifd1Offset, ifd1) && !blankThumbnailBefore(t, ifd1, cut, kept)) {
      if (!out.note.empty()) out.note += "; ";
      out.note += "its EXIF thumbnail lies among the rest of its EXIF data and reaches beyond it or into its "
                  "directories: the EXIF is left out of the output";
      return out;
    }
    block.resize(std::min(cut, block.size()));
  }
  out.block = std::move(block);
  return out;
}

}  // namespace klhost
