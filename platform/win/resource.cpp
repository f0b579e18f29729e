/*
 * Writes and reads the resource table laid out in resource.h and finds it inside a module file.
 * buildResourceTable emits the header, one 16-byte entry per resource and then the blobs at
 * 4-byte-aligned offsets; parseResourceTable reverses this and checks every entry's range against
 * the bytes it was given. elfSectionThrough walks a 64-bit little-endian ELF header and section
 * table through a fetch callback. That lets elfSection work on an image in memory, and lets
 * readModuleResourcesOf pread only the ranges it needs from an open file. The section it finds is
 * then parsed as a table.
 */
#include "platform/win/resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/win/bytes.h"
#include "platform/win/unique_fd.h"

namespace win {

namespace {

// The eight header bytes, compared with memcmp, so no terminating zero is stored or needed.
constexpr char kMagic[8] = {'K', 'L', 'R', 'S', 'R', 'C', '0', '1'};
// Header: 8 magic bytes, u32 count, u32 reserved. Each entry: type, id, offset and size, four
// bytes each.
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 16;
// Module files above 1 << 30 bytes are refused before any section is read.
constexpr uint64_t kMaxModuleFile = uint64_t(1) << 30;

// Stores the message only when the caller asked for one, and returns an empty optional of whatever
// type the caller returns.
template <class T>
std::optional<T> failWith(std::string* error, const std::string& text) {
  if (error) *error = text;
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> buildResourceTable(const std::vector<Resource>& resources) {
  ByteWriter w;
  w.bytes(kMagic, sizeof kMagic);
  w.u32(uint32_t(resources.size()));
  w.u32(0);
  // Blobs start after the header and all entries: with 3 resources the first offset is 16 + 16*3 =
  // 64.
  uint64_t offset = kHeaderSize + kEntrySize * uint64_t(resources.size());
  for (const Resource& r : resources) {
    // Rounds up to a multiple of 4: after a 5-byte blob at 64, the next blob goes at 69, rounded
    // to 72. The second loop pads before each blob, and its positions must match these offsets.
    offset = (offset + 3) & ~uint64_t(3);
    // Offsets and sizes are stored as u32, so this is checked before the entry is written; the
    // 64-bit sum cannot wrap itself.
    if (offset + r.data.size() > UINT32_MAX) throw std::length_error("resource table larger than 4 GiB");
    w.u32(r.type);
    w.i32(r.id);
    w.u32(uint32_t(offset));
    w.u32(uint32_t(r.data.size()));
    offset += r.data.size();
  }
  for (const Resource& r : resources) {
    w.padTo(4);
    w.bytes(r.data.data(), r.data.size());
  }
  return w.take();
}

std::optional<std::vector<Resource>> parseResourceTable(const uint8_t* data, size_t size, std::string* error) {
  ByteReader r(data, size);
  std::string magic = r.bytes(sizeof kMagic);
  uint32_t count = r.u32();
  r.u32();
  // r.failed() is tested first, so memcmp runs only when all 8 magic bytes were read; a buffer
  // shorter than 16 bytes stops here.
  if (r.failed() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
    return failWith<std::vector<Resource>>(error, "no resource table (bad magic)");
  // Refuses a count the remaining bytes cannot hold before reserve, so a corrupt count such as
  // 0xFFFFFFFF cannot request a huge allocation.
  if (uint64_t(count) * kEntrySize > r.remaining())
    return failWith<std::vector<Resource>>(error, "resource table: more entries than bytes");
  std::vector<Resource> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Resource res;
    res.type = r.u32();
    res.id = r.i32();
    uint64_t offset = r.u32();
    uint64_t length = r.u32();
    // Offsets below 16 would point into the header. Writing length > size - offset avoids
    // computing offset + length: with size 100, offset 96 and length 8, 8 > 4 is rejected.
    if (offset < kHeaderSize || offset > size || length > size - offset)
      return failWith<std::vector<Resource>>(error, "resource table: entry " + std::to_string(i) +
                                                        " lies outside the table");
    // The blob is copied, so the result does not refer to the caller's buffer.
    res.data.assign(data + offset, data + offset + length);
    out.push_back(std::move(res));
  }
  return out;
}

// Linear scan in table order, so for a duplicate type and id the earlier entry wins; the pointer
// stays usable while the table is unchanged.
const Resource* findResource(const std::vector<Resource>& table, uint32_t type, int32_t id) {
  for (const Resource& r : table)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

namespace {

// Finds the named section through `fetch(offset, length)`, which gives the
// file's bytes at offset (a range inside the file) or null when they cannot
// be read: a file needs only its header, section table, section names and
// the section itself read, not all of it.
template <class Fetch>
std::optional<std::vector<uint8_t>> elfSectionThrough(Fetch fetch, uint64_t size, const std::string& name,
                                                      std::string* error) {
  using Out = std::vector<uint8_t>;
  // A file shorter than the 64-byte ELF header is fetched only as far as it goes, and the field
  // reads below then fail.
  constexpr uint64_t kElfHeader = 64;
  // Files under 16 bytes are not fetched at all; the reader gets no bytes and fails as "not an ELF
  // file".
  const uint8_t* header = size >= 16 ? fetch(0, std::min(size, kElfHeader)) : nullptr;
  if (!header && size >= 16) return failWith<Out>(error, "cannot read the ELF header");
  ByteReader r(header, header ? size_t(std::min(size, kElfHeader)) : 0);
  std::string ident = r.bytes(16);
  if (r.failed() || ident.compare(0, 4, "\x7f" "ELF") != 0) return failWith<Out>(error, "not an ELF file");
  // ident[4] is the class (2 means 64-bit) and ident[5] the encoding (1 means little-endian); the
  // field offsets used below hold only for that form.
  if (ident[4] != 2 || ident[5] != 1) return failWith<Out>(error, "not a 64-bit little-endian ELF file");
  // e_shoff sits at 0x28; e_shentsize, e_shnum and e_shstrndx are consecutive u16 values from
  // 0x3A.
  r.seek(0x28);
  uint64_t shoff = r.u64();
  r.seek(0x3A);
  uint16_t shentsize = r.u16();
  uint16_t shnum = r.u16();
  uint16_t shstrndx = r.u16();
  if (r.failed()) return failWith<Out>(error, "ELF header truncated");
  // Entries under 64 bytes could not hold the fields section() reads, and shstrndx must name an
  // existing entry.
  if (shnum == 0 || shentsize < 64 || shstrndx >= shnum)
    return failWith<Out>(error, "ELF file without a usable section table");
  // Written as a subtraction, so shoff plus the table size cannot overflow.
  if (shoff > size || uint64_t(shnum) * shentsize > size - shoff)
    return failWith<Out>(error, "ELF section table lies outside the file");
  const uint8_t* table = fetch(shoff, uint64_t(shnum) * shentsize);
  if (!table) return failWith<Out>(error, "cannot read the ELF section table");

  struct Section {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
  };
  // sh_offset and sh_size sit at bytes 24 and 32 of each entry; only indexes below shnum are
  // passed.
  auto section = [&](uint16_t index) {
    ByteReader s(table + uint64_t(index) * shentsize, shentsize);
    Section sec;
    sec.name = s.u32();
    sec.type = s.u32();
    s.skip(16);  // flags, address
    sec.offset = s.u64();
    sec.size = s.u64();
    return sec;
  };
  // SHT_NOBITS marks a section that occupies no file bytes, so its offset and size say nothing
  // about the file's contents.
  constexpr uint32_t kNoBits = 8;
  Section strtab = section(shstrndx);
  if (strtab.type == kNoBits || strtab.offset > size || strtab.size > size - strtab.offset)
    return failWith<Out>(error, "ELF section names lie outside the file");
  // An empty name table is not fetched; every sec.name is then >= 0 and skipped, which ends in "no
  // section".
  const uint8_t* names = strtab.size ? fetch(strtab.offset, strtab.size) : nullptr;
  if (strtab.size && !names) return failWith<Out>(error, "cannot read the ELF section names");
  for (uint16_t i = 0; i < shnum; ++i) {
    Section sec = section(i);
    if (sec.name >= strtab.size) continue;
    const char* sname = reinterpret_cast<const char*>(names + sec.name);
    size_t room = size_t(strtab.size - sec.name);
    // strnlen is bounded by the bytes left in the table, because the last name may lack its
    // terminator. The match is exact and case-sensitive.
    if (strnlen(sname, room) != name.size() || std::memcmp(sname, name.data(), name.size()) != 0) continue;
    if (sec.type == kNoBits) return failWith<Out>(error, "section " + name + " holds no file data");
    if (sec.offset > size || sec.size > size - sec.offset)
      return failWith<Out>(error, "section " + name + " lies outside the file");
    // An empty section gives an empty vector without a fetch.
    if (sec.size == 0) return Out();
    const uint8_t* data = fetch(sec.offset, sec.size);
    if (!data) return failWith<Out>(error, "cannot read section " + name);
    return Out(data, data + sec.size);
  }
  return failWith<Out>(error, "no section " + name);
}

}  // namespace

std::optional<std::vector<uint8_t>> elfSection(const uint8_t* image, size_t size, const std::string& name,
                                               std::string* error) {
  // The caller has already checked every offset and length against size, so fetch only has to form
  // a pointer.
  auto inMemory = [image](uint64_t offset, uint64_t) { return image + offset; };
  // A null image counts as size 0, which fails as "not an ELF file" without dereferencing
  // anything.
  return elfSectionThrough(inMemory, image ? size : 0, name, error);
}

std::optional<std::vector<Resource>> readModuleResources(const std::string& path, std::string* error) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return failWith<std::vector<Resource>>(error, "cannot open " + path + ": " + std::strerror(errno));
  return readModuleResourcesOf(fd.get(), path, error);
}

std::optional<std::vector<Resource>> readModuleResourcesOf(int fd, const std::string& path, std::string* error) {
  using Out = std::vector<Resource>;
  // Checked on the open file, not the path: the path may name another file by now.
  struct stat st {};
  if (fstat(fd, &st) != 0) return failWith<Out>(error, "cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return failWith<Out>(error, path + " is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return failWith<Out>(error, path + " is not a regular file");
  if (uint64_t(st.st_size) > kMaxModuleFile) return failWith<Out>(error, path + " is larger than 1 GiB");
  // Each range read is kept until the section is copied out.
  std::vector<std::vector<uint8_t>> pieces;
  bool readFailed = false;
  // Reads exactly length bytes at offset, retrying after EINTR and short reads. An error, or an
  // end of file (for example, the file shrank after fstat), sets readFailed. That flag is tested
  // before the parser's message, so an I/O failure is reported as one.
  auto fromFile = [&](uint64_t offset, uint64_t length) -> const uint8_t* {
    std::vector<uint8_t> piece(static_cast<size_t>(length));
    size_t have = 0;
    while (have < piece.size()) {
      const ssize_t n = pread(fd, piece.data() + have, piece.size() - have, off_t(offset + have));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return readFailed = true, nullptr;
      have += size_t(n);
    }
    pieces.push_back(std::move(piece));
    // The pointer survives later push_backs, because moving a vector keeps its heap buffer.
    return pieces.back().data();
  };
  std::string why;
  auto section = elfSectionThrough(fromFile, uint64_t(st.st_size), kResourceSectionName, &why);
  if (readFailed) return failWith<Out>(error, "cannot read " + path);
  if (!section) return failWith<Out>(error, path + ": " + why);
  // Offsets inside the table count from the section's first byte.
  auto table = parseResourceTable(section->data(), section->size(), &why);
  if (!table) return failWith<Out>(error, path + ": " + why);
  return table;
}

}  // namespace win
