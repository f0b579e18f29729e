/*
 * Checks the resource layer. buildResourceTable and parseResourceTable round-trip a table of
 * typed, numbered blobs, and findResource looks one up. elfSection pulls a named section out of an
 * ELF64 image, and readModuleResources reads the same table from a file on disk. tinyElf builds
 * the smallest image elfSection accepts, and the damage cases patch single header fields at fixed
 * ELF64 offsets. The file reader must agree with the in-memory path both on success and on the
 * reason it gives for a refusal.
 */
#include "platform/win/resource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/win/bytes.h"

namespace {

std::vector<uint8_t> sampleTable() {
  // Two entries share a type with ids 7 and 8, so findResource has to match on both type and id.
  // The middle entry has a negative id and an empty blob.
  return win::buildResourceTable({{0x41424344, 7, {1, 2, 3}}, {0x45464748, -2, {}}, {0x41424344, 8, {9, 8, 7, 6, 5}}});
}

TEST(ResourceTable, RoundTripKeepsTypesIdsAndBytes) {
  std::vector<uint8_t> t = sampleTable();
  std::string why;
  auto parsed = win::parseResourceTable(t.data(), t.size(), &why);
  ASSERT_TRUE(parsed) << why;
  ASSERT_EQ(parsed->size(), 3u);
  EXPECT_EQ((*parsed)[0].type, 0x41424344u);
  EXPECT_EQ((*parsed)[0].id, 7);
  EXPECT_EQ((*parsed)[0].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ((*parsed)[1].id, -2);
  EXPECT_TRUE((*parsed)[1].data.empty());
  const win::Resource* r = win::findResource(*parsed, 0x41424344, 8);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data.size(), 5u);
  EXPECT_EQ(win::findResource(*parsed, 0x41424344, 9), nullptr);
}

TEST(ResourceTable, LayoutIsTheDocumentedOne) {
  std::vector<uint8_t> t = sampleTable();
  ASSERT_GE(t.size(), 64u);
  EXPECT_EQ(std::memcmp(t.data(), "KLRSRC01", 8), 0);
  // The layout is a 16-byte header (8 magic bytes, a count, a zero word), then one 16-byte entry
  // per resource: type, id, offset and size.
  win::ByteReader r(t.data(), t.size());
  r.skip(8);
  EXPECT_EQ(r.u32(), 3u);
  EXPECT_EQ(r.u32(), 0u);
  // First blob right after the header and the three entries; each blob at a multiple of 4.
  r.skip(8);
  // The header plus three entries ends at 64, so the first blob starts there.
  EXPECT_EQ(r.u32(), 16u + 3 * 16);
  EXPECT_EQ(r.u32(), 3u);
  r.skip(8);
  // Blob 0 covers bytes 64 to 66 and ends at 67, which is rounded up to 68.
  EXPECT_EQ(r.u32(), 68u);  // the empty one, aligned up from 67
  // Skips entry 1's size and entry 2's type and id; entry 2 also starts at 68 because entry 1 is
  // empty.
  r.skip(12);
  EXPECT_EQ(r.u32(), 68u);
}

TEST(ResourceTable, MalformedTablesAreRefused) {
  std::vector<uint8_t> good = sampleTable();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Byte 8 is the count; 16 + 8 and 16 + 12 are the first entry's offset and size fields.
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& t) { t.clear(); }},
      {"bad magic", [](std::vector<uint8_t>& t) { t[0] = 'X'; }},
      {"header cut", [](std::vector<uint8_t>& t) { t.resize(12); }},
      {"count larger than the entries", [](std::vector<uint8_t>& t) { t[8] = 200; }},
      {"huge count", [](std::vector<uint8_t>& t) { std::memset(&t[8], 0xFF, 4); }},
      {"offset past the end", [](std::vector<uint8_t>& t) { std::memset(&t[16 + 8], 0xFF, 4); }},
      {"offset inside the header", [](std::vector<uint8_t>& t) { t[16 + 8] = 4, t[16 + 9] = 0; }},
      {"size past the end", [](std::vector<uint8_t>& t) { std::memset(&t[16 + 12], 0xFF, 4); }},
      {"last blob cut", [](std::vector<uint8_t>& t) { t.pop_back(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t = good;
    c.damage(t);
    std::string why;
    EXPECT_FALSE(win::parseResourceTable(t.data(), t.size(), &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // A null pointer with a non-zero size must be refused, not read.
  EXPECT_FALSE(win::parseResourceTable(nullptr, 100));
}

// A minimal ELF64 image: section 0, one named data section and the names.
std::vector<uint8_t> tinyElf(const std::string& name, const std::vector<uint8_t>& contents, uint32_t type = 1) {
  // The leading zero keeps offset 0 as the empty name, so the data section's name is at 1 and
  // ".shstrtab" at 2 + name.size().
  std::string names = std::string(1, '\0') + name + '\0' + ".shstrtab" + '\0';
  win::ByteWriter w;
  const size_t dataOff = 64, strOff = dataOff + contents.size();
  // Rounds up to a multiple of 8. For five content bytes and ".klrsrc", the names start at 69 and
  // are 19 bytes long, which ends at 88, already aligned.
  const size_t shOff = (strOff + names.size() + 7) & ~size_t(7);
  std::vector<uint8_t> ident = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  w.bytes(ident.data(), ident.size());
  w.u16(3), w.u16(62), w.u32(1);
  for (int i = 0; i < 2; ++i) w.u32(0), w.u32(0);  // entry, program headers
  w.u32(uint32_t(shOff)), w.u32(0);
  w.u32(0), w.u16(64), w.u16(0), w.u16(0), w.u16(64), w.u16(3), w.u16(2);
  w.bytes(contents.data(), contents.size());
  w.bytes(names);
  while (w.size() < shOff) w.u8(0);
  auto section = [&](uint32_t nameAt, uint32_t stype, uint64_t off, uint64_t size) {
    w.u32(nameAt), w.u32(stype);
    for (int i = 0; i < 4; ++i) w.u32(0);  // flags, address
    // Only the low 32 bits of offset and size are written; the high words stay zero, which is
    // enough for these small images.
    w.u32(uint32_t(off)), w.u32(0), w.u32(uint32_t(size)), w.u32(0);
    for (int i = 0; i < 6; ++i) w.u32(0);  // link, info, alignment, entry size
  };
  section(0, 0, 0, 0);
  section(1, type, dataOff, contents.size());
  section(uint32_t(2 + name.size()), 3, strOff, names.size());
  return w.take();
}

TEST(ElfSection, FindsTheNamedSection) {
  std::vector<uint8_t> contents = {5, 6, 7, 8, 9};
  std::vector<uint8_t> elf = tinyElf(".klrsrc", contents);
  std::string why;
  auto s = win::elfSection(elf.data(), elf.size(), ".klrsrc", &why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(*s, contents);
  EXPECT_FALSE(win::elfSection(elf.data(), elf.size(), ".klrsr", &why));  // a prefix is not the name
  EXPECT_FALSE(win::elfSection(elf.data(), elf.size(), ".klrsrcx", &why));
}

TEST(ElfSection, DamagedFilesAreRefused) {
  std::vector<uint8_t> good = tinyElf(".klrsrc", {1, 2, 3, 4});
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // 0x28 is the section table offset, 0x3A the entry size, 0x3C the section count and 0x3E the
  // names index. Bytes 4 and 5 select the class and the byte order.
  const Case cases[] = {
      {"not ELF", [](std::vector<uint8_t>& e) { e[1] = 'X'; }},
      {"32-bit class", [](std::vector<uint8_t>& e) { e[4] = 1; }},
      {"big-endian", [](std::vector<uint8_t>& e) { e[5] = 2; }},
      {"header cut", [](std::vector<uint8_t>& e) { e.resize(40); }},
      {"section table past the end", [](std::vector<uint8_t>& e) { std::memset(&e[0x28], 0x7F, 7); }},
      {"no sections", [](std::vector<uint8_t>& e) { e[0x3C] = 0, e[0x3D] = 0; }},
      {"small entries", [](std::vector<uint8_t>& e) { e[0x3A] = 8; }},
      {"names index out of range", [](std::vector<uint8_t>& e) { e[0x3E] = 9; }},
      {"section table cut", [](std::vector<uint8_t>& e) { e.resize(e.size() - 10); }},
      {"section data past the end",
       [](std::vector<uint8_t>& e) {
         // The section table sits at the end of the file, so its start is size minus three
         // headers. The size field of a header lies 32 bytes in, after name, type, flags, address
         // and offset.
         size_t sh = e.size() - 3 * 64 + 64;  // second section header
         std::memset(&e[sh + 32], 0x7F, 4);   // its size
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> e = good;
    c.damage(e);
    std::string why;
    EXPECT_FALSE(win::elfSection(e.data(), e.size(), ".klrsrc", &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // Type 8 (NOBITS) has no bytes in the file, so it must not be returned as the section.
  std::vector<uint8_t> nobits = tinyElf(".klrsrc", {1, 2}, 8);
  EXPECT_FALSE(win::elfSection(nobits.data(), nobits.size(), ".klrsrc"));
}

// A module file in the temporary folder, removed with the object.
struct ModuleFile {
  std::string path;
  explicit ModuleFile(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/klmoduleXXXXXX";
    int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      // A short write clears path, so the loop's non-empty check fails instead of testing a
      // truncated file.
      if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) path.clear();
      close(fd);
    }
  }
  // The file is removed even when path was cleared.
  ~ModuleFile() { std::remove(path.c_str()); }
};

// A module is read by parts (header, section table, names, section): every
// file must give what the whole file in memory gives, damaged ones too.
TEST(ModuleResources, FileReadAgreesWithTheImageInMemory) {
  const std::vector<uint8_t> table = sampleTable();
  const std::vector<uint8_t> good = tinyElf(win::kResourceSectionName, table);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
  };
  const Case cases[] = {
      {"whole", [](std::vector<uint8_t>&) {}},
      {"empty", [](std::vector<uint8_t>& e) { e.clear(); }},
      {"ident only", [](std::vector<uint8_t>& e) { e.resize(16); }},
      {"header cut", [](std::vector<uint8_t>& e) { e.resize(40); }},
      {"section table cut", [](std::vector<uint8_t>& e) { e.resize(e.size() - 10); }},
      {"section table past the end", [](std::vector<uint8_t>& e) { std::memset(&e[0x28], 0x7F, 7); }},
      {"names index out of range", [](std::vector<uint8_t>& e) { e[0x3E] = 9; }},
      {"section data past the end",
       [](std::vector<uint8_t>& e) { std::memset(&e[e.size() - 3 * 64 + 64 + 32], 0x7F, 4); }},
      {"table damaged", [](std::vector<uint8_t>& e) { e[64] = 'X'; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> e = good;
    c.change(e);
    ModuleFile file(e);
    ASSERT_FALSE(file.path.empty()) << c.name;
    std::string inMemoryWhy, fileWhy;
    auto section = win::elfSection(e.data(), e.size(), win::kResourceSectionName, &inMemoryWhy);
    // A table error is written into the same inMemoryWhy, so the comparison below covers both
    // layers.
    auto inMemory = section ? win::parseResourceTable(section->data(), section->size(), &inMemoryWhy) : std::nullopt;
    auto fromFile = win::readModuleResources(file.path, &fileWhy);
    ASSERT_EQ(bool(fromFile), bool(inMemory)) << c.name << ": " << fileWhy;
    if (inMemory) {
      ASSERT_EQ(fromFile->size(), inMemory->size()) << c.name;
      for (size_t i = 0; i < inMemory->size(); ++i) EXPECT_EQ((*fromFile)[i].data, (*inMemory)[i].data) << c.name;
    } else {
      // The file reader may add context, but it must contain the in-memory reason word for word.
      EXPECT_NE(fileWhy.find(inMemoryWhy), std::string::npos) << c.name << ": " << fileWhy;
    }
  }
}

TEST(ModuleResources, TheBuiltPlugInReadsAsAWhole) {
  const std::string path = std::string(KL_TEST_BIN_DIR) + "/kldravel2.8bf";
  std::ifstream in(path, std::ios::binary);
  // Skipped rather than failed when the plug-in was not built.
  if (!in) GTEST_SKIP() << "no plug-in built at " << path;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto section = win::elfSection(bytes.data(), bytes.size(), win::kResourceSectionName, &why);
  ASSERT_TRUE(section) << why;
  auto whole = win::parseResourceTable(section->data(), section->size(), &why);
  auto parts = win::readModuleResources(path, &why);
  ASSERT_TRUE(whole && parts) << why;
  ASSERT_EQ(parts->size(), whole->size());
  for (size_t i = 0; i < whole->size(); ++i) {
    EXPECT_EQ((*parts)[i].type, (*whole)[i].type);
    EXPECT_EQ((*parts)[i].id, (*whole)[i].id);
    EXPECT_EQ((*parts)[i].data, (*whole)[i].data);
  }
}

TEST(ModuleResources, MissingFileIsAClearError) {
  std::string why;
  EXPECT_FALSE(win::readModuleResources("/nonexistent/kldravel2.8bf", &why));
  // The reason names the open failure, not a format error.
  EXPECT_NE(why.find("cannot open"), std::string::npos);
}

}  // namespace
