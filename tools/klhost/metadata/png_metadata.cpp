#include "tools/klhost/metadata/png_metadata.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

#include "tools/klhost/metadata/photoshop_resources.h"
#include "tools/klhost/metadata/raw_profile.h"

namespace klhost {

namespace {

const char kXmpKeyword[] = "XML:com.adobe.xmp";
const char kIptcProfile[] = "iptc";

bool isType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The profile a keyword names ("Raw profile type NAME"), empty for any other.
std::string rawProfileName(const std::string& keyword) {
  const size_t n = sizeof kRawProfileKeyword - 1;
  return keyword.compare(0, n, kRawProfileKeyword) == 0 ? keyword.substr(n) : std::string();
}

bool named(const std::string& name, const char* what) { return strcasecmp(name.c_str(), what) == 0; }

// What a text chunk's keyword stands for: which kind, at which rank (0 first).
enum class Kind { None, Exif, Xmp, Iptc };
struct KeywordMeaning {
  Kind kind = Kind::None;
  int rank = 0;
};
KeywordMeaning meaningOf(const std::string& keyword, bool iTxt) {
  if (keyword == kXmpKeyword) return {Kind::Xmp, iTxt ? 0 : 1};
  const std::string profile = rawProfileName(keyword);
  if (named(profile, "xmp")) return {Kind::Xmp, 2};
  if (named(profile, "exif") || named(profile, "APP1")) return {Kind::Exif, 1};
  if (named(profile, kIptcProfile)) return {Kind::Iptc, 0};
  if (named(profile, "8bim")) return {Kind::Iptc, 1};
  return {};
}

// Compressed text inflated, at most `maxBytes` of it; false when the data
// is damaged or holds more.
bool inflateText(const png_byte* data, size_t size, size_t maxBytes, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<png_byte*>(data);
  z.avail_in = uInt(size);
  unsigned char piece[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(piece), sizeof piece - z.avail_out);
    if (out.size() > maxBytes || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) rc = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// A raw profile's text is two hex digits a byte and a newline for every 36.
constexpr size_t kMaxRawProfileText = kMaxPngChunkBytes * 2 + kMaxPngChunkBytes / 36 + 4096;

const char* kindName(Kind k) { return k == Kind::Exif ? "EXIF" : k == Kind::Xmp ? "XMP" : "IPTC"; }

bool startsWith(const std::vector<uint8_t>& b, const char* s, size_t n) {
  return b.size() >= n && std::memcmp(b.data(), s, n) == 0;
}

// A text chunk's keyword, ended by a NUL within its first kPngKeywordBytes:
// the byte after that NUL, or null where there is none.
const uint8_t* textKeyword(const uint8_t* data, size_t size, std::string& keyword) {
  // An empty chunk's data may be no pointer at all.
  const void* nul = size ? std::memchr(data, 0, std::min(size, kPngKeywordBytes)) : nullptr;
  if (!nul) return nullptr;
  const uint8_t* end = static_cast<const uint8_t*>(nul);
  keyword.assign(reinterpret_cast<const char*>(data), size_t(end - data));
  return end + 1;
}

}  // namespace

PngMetadataReader::Copy* PngMetadataReader::placeOf(const uint8_t type[4], const uint8_t* start, size_t size,
                                                     int& rank) {
  rank = 0;
  if (isType(type, "eXIf")) return &exif_;
  const bool iTxt = isType(type, "iTXt");
  if (!iTxt && !isType(type, "tEXt") && !isType(type, "zTXt")) return nullptr;
  std::string keyword;
  if (!textKeyword(start, size, keyword)) return nullptr;
  const KeywordMeaning meaning = meaningOf(keyword, iTxt);
  rank = meaning.rank;
  return meaning.kind == Kind::Exif ? &exif_ : meaning.kind == Kind::Xmp ? &xmp_ : meaning.kind == Kind::Iptc ? &iptc_ : nullptr;
}

bool PngMetadataReader::takes(const uint8_t type[4], const uint8_t* start, size_t size) {
  int rank = 0;
  const Copy* copy = placeOf(type, start, size, rank);
  return copy && rank < copy->rank;
}

void PngMetadataReader::watch(png_structp png) {
  static const png_byte kChunks[] = "eXIf\0iTXt\0tEXt\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kChunks, 4);
  png_set_read_user_chunk_fn(png, this, &PngMetadataReader::chunk);
}

void PngMetadataReader::tooLarge(const uint8_t type[4], const uint8_t* start, size_t startBytes, size_t size) {
  const std::string chunk(reinterpret_cast<const char*>(type), 4);
  int rank = 0;
  Copy* copy = placeOf(type, start, startBytes, rank);
  const std::string text = "its " + chunk + " chunk of " + std::to_string(size) + " bytes is larger than " +
                           std::to_string(kMaxPngChunkBytes) + " bytes (libpng's limit): it is left out of the output";
  if (copy) fail(*copy, rank, text);
}

void PngMetadataReader::note(const std::string& text) {
  for (Note& n : notes_)
    if (n.text == text) return void(++n.times);
  notes_.push_back({text});
}

void PngMetadataReader::fail(Copy& copy, int rank, const std::string& text) {
  copy.rank = std::min(copy.rank, rank);
  note(text);
}

// Called from inside libpng: nothing may be thrown through it, and a chunk
// that memory does not suffice for is left out.
int PngMetadataReader::chunk(png_structp png, png_unknown_chunkp c) {
  auto* self = static_cast<PngMetadataReader*>(png_get_user_chunk_ptr(png));
  try {
    self->take(c);
  } catch (const std::bad_alloc&) {
    const std::string text = "not enough memory to keep its " + std::string(reinterpret_cast<const char*>(c->name), 4) +
                             " chunk: it is left out of the output";
    if (self->reading_) self->fail(*self->reading_, self->readingRank_, text);
    else self->note(text);
  }
  self->reading_ = nullptr;
  return 1;  // handled: libpng keeps nothing of it
}

void PngMetadataReader::offer(Copy& copy, int rank, std::vector<uint8_t> bytes) {
  if (rank >= copy.rank) return;  // a copy of this form or a better one came first
  copy.rank = rank;
  copy.found = true;
  copy.bytes = std::move(bytes);
  copy.resourcesNote.clear();
}

void PngMetadataReader::take(png_unknown_chunkp c) {
  const size_t size = c->size;
  const uint8_t* data = c->data;
  const uint8_t* type = reinterpret_cast<const uint8_t*>(c->name);
  int rank = 0;
  Copy* copy = placeOf(type, data, std::min(size, kPngKeywordBytes), rank);
  if (!copy || rank >= copy->rank) return;  // ignored unread
  reading_ = copy, readingRank_ = rank;
  if (isType(type, "eXIf")) {
    // Some writers keep the JPEG segment's header in front of the block.
    const size_t skip = size >= 6 && std::memcmp(data, "Exif\0", 5) == 0 ? 6 : 0;
    offer(exif_, 0, std::vector<uint8_t>(data + skip, data + size));
    return;
  }
  std::string keyword;
  const uint8_t* p = textKeyword(data, size, keyword);
  const bool iTxt = isType(type, "iTXt");
  const uint8_t* end = data + size;
  bool compressed = isType(type, "zTXt");
  if (compressed) {
    p = p < end ? p + 1 : end;  // the compression method
  } else if (iTxt) {
    // The compression flag and method, the language tag and the translated
    // keyword (each ended by a NUL), then the text.
    compressed = p < end && *p != 0;
    p = end - p >= 2 ? p + 2 : end;
    for (int field = 0; field < 2 && p < end; ++field) {
      const void* n = std::memchr(p, 0, size_t(end - p));
      p = n ? static_cast<const uint8_t*>(n) + 1 : end;
    }
  }
  if (p >= end) return;  // no text
  std::string text;
  const bool packet = copy == &xmp_ && rawProfileName(keyword).empty();
  const size_t maxText = packet ? kMaxXmpBytes : kMaxRawProfileText;
  if (!compressed) {
    text.assign(reinterpret_cast<const char*>(p), size_t(end - p));
  } else if (!inflateText(p, size_t(end - p), maxText, text)) {
    return fail(*copy, rank,
                rawProfileName(keyword).empty()
                    ? "its compressed XMP is damaged or larger than " + std::to_string(kMaxXmpBytes >> 20) +
                          " MB: it is left out of the output"
                    : "its compressed " + keyword + " is damaged or too large: it is left out of the output");
  }
  if (rawProfileName(keyword).empty()) {
    offer(*copy, rank, std::vector<uint8_t>(text.begin(), text.end()));
    return;
  }
  takeText(keyword, iTxt, text);
}

// A raw profile's bytes as the kind its name says.
void PngMetadataReader::takeText(const std::string& keyword, bool iTxt, const std::string& text) {
  const KeywordMeaning meaning = meaningOf(keyword, iTxt);
  std::vector<uint8_t> bytes;
  if (!rawProfileBytes(text, kMaxPngChunkBytes, bytes))
    return fail(*reading_, meaning.rank,
                "its " + std::string(kindName(meaning.kind)) + " text (" + keyword + ") is damaged: it is left out of the output");
  const std::string name = rawProfileName(keyword);
  if (meaning.kind == Kind::Exif) {
    if (startsWith(bytes, "Exif\0", 5)) bytes.erase(bytes.begin(), bytes.begin() + std::min<size_t>(6, bytes.size()));
    if (!startsWith(bytes, "II*\0", 4) && !startsWith(bytes, "MM\0*", 4)) return;  // an APP1 of another kind
    offer(exif_, meaning.rank, std::move(bytes));
  } else if (meaning.kind == Kind::Xmp) {
    offer(xmp_, meaning.rank, std::move(bytes));
  } else if (named(name, kIptcProfile) && !startsWith(bytes, "8BIM", 4)) {
    offer(iptc_, meaning.rank, std::move(bytes));
  } else {
    // An 8bim profile, with or without the JPEG segment's header; or an
    // iptc profile that some writers keep as a resource block.
    const size_t skip = startsWith(bytes, kPhotoshopSegmentHeader, kPhotoshopSegmentHeaderBytes) ? kPhotoshopSegmentHeaderBytes : 0;
    PhotoshopIptc found = iptcOfPhotoshopResources(bytes.data() + skip, bytes.size() - skip);
    if (found.iptc.empty()) return;
    offer(iptc_, meaning.rank, std::move(found.iptc));
    if (iptc_.rank == meaning.rank) iptc_.resourcesNote = photoshopResourcesNote(found);
  }
}

ImageMetadata PngMetadataReader::finish(png_structp png, png_infop info) {
  ImageMetadata m;
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) && x > 0 && y > 0 && x <= 0x7FFFFFFF && y <= 0x7FFFFFFF) {
    m.resolution.x = x, m.resolution.y = y;
    m.resolution.unit = unit == PNG_RESOLUTION_METER ? Resolution::Unit::kPerMetre : Resolution::Unit::kAspect;
  }
  const std::string xmp(xmp_.bytes.begin(), xmp_.bytes.end());
  keepExifAndXmp(m, exif_.found ? &exif_.bytes : nullptr, xmp.empty() ? nullptr : &xmp, "pHYs");
  m.iptc = std::move(iptc_.bytes);
  if (!iptc_.resourcesNote.empty()) m.notes.push_back(iptc_.resourcesNote);
  std::vector<std::string> notes;
  for (const Note& n : notes_)
    notes.push_back(n.times == 1 ? n.text : n.text + " (" + std::to_string(n.times) + " chunks)");
  m.notes.insert(m.notes.begin(), notes.begin(), notes.end());
  return m;
}

void setPngMetadata(png_structp png, png_infop info, const ImageMetadata& m) {
  int unit = 0;
  uint32_t x = 0, y = 0;
  if (pngPhysical(m.resolution, unit, x, y))
    png_set_pHYs(png, info, x, y, unit == 1 ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
  // The EXIF and XMP say the density pHYs says (libpng copies both).
  std::vector<uint8_t> exif = m.exif;
  std::string xmp = m.xmp;
  TiffResolution density;
  matchResolution(exif, xmp, tiffResolutionOfPng(m.resolution, density), density);
  if (!exif.empty()) png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
  if (xmp.find('\0') != std::string::npos) {
    // libpng's text ends at a NUL, which a packet kept byte for byte may
    // hold (UTF-16): its iTXt is written as a chunk of its own.
    std::string data = std::string(kXmpKeyword) + std::string(5, '\0') + xmp;  // uncompressed, no language
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, "iTXt", 5);
    chunk.data = reinterpret_cast<png_byte*>(data.data());
    chunk.size = data.size();
    chunk.location = PNG_HAVE_PLTE;
    png_set_unknown_chunks(png, info, &chunk, 1);
  } else if (!xmp.empty()) {
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kXmpKeyword);
    text.text = const_cast<char*>(xmp.c_str());
    text.itxt_length = xmp.size();
    text.lang = const_cast<char*>("");
    text.lang_key = const_cast<char*>("");
    png_set_text(png, info, &text, 1);
  }
  if (!m.iptc.empty()) {
    // As ImageMagick writes it: compressed, in its hexadecimal text form.
    // Datasets that would read as a resource block go in one, so that they
    // read back as they are.
    const std::string keyword = std::string(kRawProfileKeyword) + kIptcProfile;
    const bool asResources = m.iptc.size() >= 4 && std::memcmp(m.iptc.data(), "8BIM", 4) == 0;
    const std::string profile = rawProfileText(kIptcProfile, asResources ? photoshopResourcesOfIptc(m.iptc) : m.iptc);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>(keyword.c_str());
    text.text = const_cast<char*>(profile.c_str());
    text.text_length = profile.size();
    png_set_text(png, info, &text, 1);
  }
}

}  // namespace klhost
